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

guint subscribe_response(GDBusConnection* bus, const std::string& path, GDBusSignalCallback callback,
                         gpointer data, GDestroyNotify free_data) {
  // The bus delivers a signal with a well-known sender only from the name's owner, so no other
  // client can answer in the portal's place.
  return g_dbus_connection_signal_subscribe(bus, kName, "org.freedesktop.portal.Request", "Response", path.c_str(),
                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback, data, free_data);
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
