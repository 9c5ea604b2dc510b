// System-wide shortcuts through org.freedesktop.portal.GlobalShortcuts, for Wayland sessions,
// where no client may grab keys: a session is created, the shortcut is bound (the desktop may
// ask the user first), and the portal's Activated and Deactivated signals become a press and a
// release. Every answer comes on a request object whose Response is subscribed before the call.
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/gtk/portal_request.hpp"
#include "webshell/gtk/state.hpp"

namespace webshell {

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

// The portal names shortcuts by ids of the application's choosing and describes the key in the
// XDG shortcuts form.
struct PortalShortcut {
  const char* id;
  const char* description;
  const char* trigger;
};

std::optional<PortalShortcut> portal_shortcut_for(const KeyChord& chord) {
  if (chord.key == keycode::kPrintScreen && chord.modifiers == 0) return PortalShortcut{"print-screen", "Capture a region", "Print"};
  return std::nullopt;
}

// One registration on its way through the portal's two requests.
struct Registration {
  KeyChord chord;
  PortalShortcut shortcut;
  RegistrationDone done;
  std::shared_ptr<portal::Request> request;  // the request now waited for
};

class PortalShortcutService final : public ShortcutService {
 public:
  PortalShortcutService(ShellState& state, ShortcutServiceDescription description)
      : state_(state), handler_(std::move(description.handler)) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      bus_error_ = std::string("the session bus is not reachable: ") + error->message;
      g_error_free(error);
      return;
    }
    // Subscribed before any shortcut is bound, so that no press is missed.
    activated_ = subscribe_key("Activated");
    deactivated_ = subscribe_key("Deactivated");
  }

  PortalShortcutService(const PortalShortcutService&) = delete;
  PortalShortcutService& operator=(const PortalShortcutService&) = delete;

  ~PortalShortcutService() override {
    if (bus_ == nullptr) return;
    for (guint id : {activated_, deactivated_}) g_dbus_connection_signal_unsubscribe(bus_, id);
    // An answer still on its way finds no one.
    for (auto& registration : pending_) {
      if (registration->request) registration->request->abandon();
    }
    g_object_unref(bus_);
  }

  void register_global_shortcut(const KeyChord& chord, RegistrationDone done) override {
    if (bus_ == nullptr) return done(Error{bus_error_});
    auto shortcut = portal_shortcut_for(chord);
    if (!shortcut) return done(Error{"the desktop's global-shortcut portal takes PrintScreen only"});
    for (const Bound& bound : bound_) {
      if (bound.chord == chord) return done(Error{"HotKey already registered"});
    }
    auto registration = std::make_unique<Registration>(Registration{chord, *shortcut, std::move(done), nullptr});
    Registration* raw = registration.get();
    pending_.push_back(std::move(registration));
    create_session(raw);
  }

 private:
  struct Bound {
    KeyChord chord;
    std::string id;
    bool down;
  };

  // ---- the requests ----

  // Sends one portal call of the registration; `answered` gets the response code and the
  // results. The request settles once, so a registration hears each of its requests once, and
  // only while it is pending: it ends only inside the answer of its current request.
  using Answered = void (PortalShortcutService::*)(Registration*, guint32, GVariant*);

  void call(Registration* registration, const char* method, GVariant* parameters, const std::string& token,
            Answered answered) {
    registration->request = portal::Request::send(
        bus_, kInterface, method, parameters, token, [this, registration, answered](const portal::Answer& answer) {
          if (answer.error != nullptr) return fail(registration, portal::call_failure(answer.error, "global shortcuts"));
          (this->*answered)(registration, answer.code, answer.results);
        });
  }

  void create_session(Registration* registration) {
    const std::string token = portal::next_token("shortcuts");
    const std::string session_token = portal::next_token("shortcuts_session");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
    call(registration, "CreateSession", g_variant_new("(a{sv})", &options), token,
         &PortalShortcutService::session_created);
  }

  void session_created(Registration* registration, guint32 code, GVariant* results) {
    if (code != 0) return fail(registration, "the desktop refused a global-shortcut session");
    // Documented as an object path; xdg-desktop-portal has sent it as a string.
    GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
    const bool usable = handle != nullptr &&
                        (g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH) ||
                         (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) &&
                          g_variant_is_object_path(g_variant_get_string(handle, nullptr))));
    if (usable) session_ = g_variant_get_string(handle, nullptr);
    if (handle != nullptr) g_variant_unref(handle);
    if (!usable) return fail(registration, "the desktop's global-shortcut portal answered without a session");
    const std::string token = portal::next_token("bind");
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(registration->shortcut.description));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(registration->shortcut.trigger));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", registration->shortcut.id, &shortcut);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    call(registration, "BindShortcuts",
         g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token,
         &PortalShortcutService::shortcuts_bound);
  }

  void shortcuts_bound(Registration* registration, guint32 code, GVariant* results) {
    if (code == 1) return fail(registration, "the PrintScreen shortcut was declined on the desktop");
    if (code != 0) return fail(registration, "the desktop refused the PrintScreen shortcut");
    // The desktop answers with the shortcuts it bound; one the user left out is not bound.
    GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    bool bound = false;
    if (list != nullptr) {
      GVariantIter iter;
      g_variant_iter_init(&iter, list);
      const gchar* id = nullptr;
      GVariant* properties = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        bound = bound || std::string_view(id) == registration->shortcut.id;
        g_variant_unref(properties);
      }
      g_variant_unref(list);
    }
    if (!bound) return fail(registration, "the desktop did not bind the PrintScreen shortcut");
    bound_.push_back(Bound{registration->chord, registration->shortcut.id, false});
    settle(registration, {});
  }

  void fail(Registration* registration, std::string reason) { settle(registration, Error{std::move(reason)}); }

  void settle(Registration* registration, Result<void> outcome) {
    RegistrationDone done = std::move(registration->done);
    std::erase_if(pending_, [registration](const auto& item) { return item.get() == registration; });
    if (done) done(std::move(outcome));
  }

  // ---- the key ----

  guint subscribe_key(const char* signal) {
    return g_dbus_connection_signal_subscribe(bus_, portal::kName, kInterface, signal, portal::kPath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, &PortalShortcutService::on_key, this, nullptr);
  }

  static void on_key(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                     GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalShortcutService*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (self->session_ != session) return;
    const bool press = std::string_view(signal) == "Activated";
    for (Bound& bound : self->bound_) {
      if (bound.id != id) continue;
      // A held key is one press, however often the desktop repeats it.
      if (bound.down == press) return;
      bound.down = press;
      self->deliver(bound.chord, press ? ShortcutState::Pressed : ShortcutState::Released);
      return;
    }
  }

  void deliver(const KeyChord& chord, ShortcutState key_state) { deliver_shortcut(state_, handler_, chord, key_state); }

  ShellState& state_;
  ShortcutHandler handler_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_error_;
  guint activated_ = 0;
  guint deactivated_ = 0;
  std::string session_;
  std::vector<std::unique_ptr<Registration>> pending_;
  std::vector<Bound> bound_;
};

}  // namespace

std::unique_ptr<ShortcutService> start_portal_shortcut_service(ShellState& state, ShortcutServiceDescription description) {
  auto service = std::make_unique<PortalShortcutService>(state, description);
  // Shortcuts named at start are registered as if asked for; their outcome has no one to tell.
  for (const KeyChord& chord : description.shortcuts) service->register_global_shortcut(chord, [](Result<void>) {});
  return service;
}

}  // namespace webshell
