#include "webshell/gtk/portal_request.hpp"

#include <algorithm>

namespace webshell::portal {

std::string next_token(const char* purpose) {
  static unsigned counter = 0;
  return std::string("lumarello_") + purpose + "_" + std::to_string(++counter);
}

std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

namespace {

using Held = std::shared_ptr<Request>;

// Each GLib callback holds its own reference, dropped when GLib lets go of the callback.
gpointer hold(const Held& request) { return new Held(request); }
void let_go(gpointer data) { delete static_cast<Held*>(data); }

}  // namespace

std::shared_ptr<Request> Request::send(GDBusConnection* bus, const char* interface, const char* method,
                                       GVariant* parameters, const std::string& token, Settled settled,
                                       int call_timeout_ms) {
  Held request(new Request());
  request->self_ = request;
  request->bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  request->cancellable_ = g_cancellable_new();
  request->on_settled_ = std::move(settled);
  request->subscribe(request_path(bus, token));
  g_dbus_connection_call(bus, kName, kPath, interface, method, parameters, G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, request->cancellable_, &Request::on_called,
                         hold(request));
  return request;
}

Request::~Request() {
  g_object_unref(cancellable_);
  g_object_unref(bus_);
}

void Request::subscribe(const std::string& path) {
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  path_ = path;
  // The bus delivers a signal with a well-known sender only from the name's owner, so no other
  // client can answer in the portal's place.
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kName, "org.freedesktop.portal.Request", "Response",
                                                     path_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     &Request::on_response, hold(self_.lock()), let_go);
}

void Request::settle(const Answer& answer) {
  if (settled_) return;
  // Moved out first: the caller may let go of this request from inside.
  Settled settled = std::move(on_settled_);
  abandon();
  if (settled) settled(answer);
}

void Request::abandon(bool close_on_portal) {
  if (settled_) return;
  settled_ = true;
  if (close_on_portal) {
    g_dbus_connection_call(bus_, kName, path_.c_str(), "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  // The subscription and the pending call hold this request; both let go now.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  subscription_ = 0;
  g_cancellable_cancel(cancellable_);
  on_settled_ = nullptr;
}

void Request::on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
  const Held request = *static_cast<Held*>(data);  // kept while it settles
  if (request->settled_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  Answer answer;
  g_variant_get(parameters, "(u@a{sv})", &answer.code, &answer.results);
  request->settle(answer);
  g_variant_unref(answer.results);
}

void Request::on_called(GObject* source, GAsyncResult* result, gpointer data) {
  const Held request = *static_cast<Held*>(data);
  let_go(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // A failure after the answer, or the cancelled call of a settled request, changes nothing.
    if (!request->settled_) {
      Answer answer;
      answer.error = error;
      request->settle(answer);
    }
    g_error_free(error);
    return;
  }
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  // A portal older than the handle_token rule answers on a path of its own choosing.
  if (!request->settled_ && request->path_ != handle) request->subscribe(handle);
  g_variant_unref(reply);
}

std::string call_failure(GError* error, const char* offer) {
  gchar* remote = g_dbus_error_get_remote_error(error);
  const std::string name = remote != nullptr ? remote : "";
  g_free(remote);
  g_dbus_error_strip_remote_error(error);
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
    return "no desktop portal is running on the session bus";
  }
  if (name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownInterface" ||
      name == "org.freedesktop.DBus.Error.UnknownObject") {
    return std::string("the desktop portal offers no ") + offer;
  }
  if (name == "org.freedesktop.portal.Error.NotAllowed") {
    return std::string("the desktop does not allow ") + offer + ": " + error->message;
  }
  return std::string("the desktop portal failed: ") + error->message;
}

}  // namespace webshell::portal
