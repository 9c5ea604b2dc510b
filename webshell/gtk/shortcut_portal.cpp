// System-wide shortcuts through org.freedesktop.portal.GlobalShortcuts, for Wayland sessions,
// where no client may grab keys: a session is created, the shortcut is bound (the desktop may
// ask the user first), and the portal's Activated and Deactivated signals become a press and a
// release. Every answer comes on a request object whose Response is subscribed before the call.
//
// The session's token is the program's identifier, the same at every start: a desktop that
// keeps the shortcuts of a session by its token (KDE Plasma 5.27, which gets no app id for an
// unsandboxed program) finds the user's binding again instead of making a new entry. The
// shortcut list goes with CreateSession too, which is where that portal reads it, and
// BindShortcuts (where that portal opens System Settings) is sent only when the session does
// not hold the shortcut already.
#include <gio/gio.h>

#include <cstdlib>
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
  if (chord.key == keycode::kPrintScreen && chord.modifiers == 0)
    return PortalShortcut{"print-screen", "Capture a region", "Print"};
  return std::nullopt;
}

// A handle token may hold letters, digits and underscores only.
std::string session_token_for(const std::string& identifier) {
  std::string token = identifier.empty() ? "lumarello" : identifier;
  for (char& c : token) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) c = '_';
  }
  return token;
}

// The shortcut as the portal takes it, in CreateSession's options and in BindShortcuts.
GVariant* shortcut_list(const PortalShortcut& shortcut) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(shortcut.trigger));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&list, "(sa{sv})", shortcut.id, &properties);
  return g_variant_builder_end(&list);
}

// What a portal answer says of one shortcut: whether the list holds it, and the key the
// desktop gave it when the answer says (an empty text: no key at all).
struct Held {
  bool listed = false;
  std::optional<std::string> trigger;
};

Held held_in(GVariant* results, const char* id) {
  Held held;
  GVariant* list = results != nullptr ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))
                                      : nullptr;
  if (list == nullptr) return held;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const gchar* name = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &name, &properties)) {
    if (!held.listed && std::string_view(name) == id) {
      held.listed = true;
      const gchar* trigger = nullptr;
      if (g_variant_lookup(properties, "trigger_description", "&s", &trigger)) held.trigger = trigger;
    }
    g_variant_unref(properties);
  }
  g_variant_unref(list);
  return held;
}

bool on_kde() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop == nullptr) return false;
  for (std::string_view rest(desktop); !rest.empty();) {
    const auto end = rest.find(':');
    if (rest.substr(0, end) == "KDE") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// KDE's kglobalaccel holds Plasma's global shortcuts. Its answers are asked for directly where
// the portal's are not enough: 5.27's portal reports a shortcut's preferred key as its trigger
// even when kglobalaccel gave it none because another program holds that key.
constexpr gint32 kQtKeyPrint = 0x01000009;

// kglobalaccel's answer to `shortcut`: whether the keys it lists hold a key at all.
bool any_key_in(GVariant* reply) {
  GVariant* keys = g_variant_get_child_value(reply, 0);
  bool any = false;
  for (gsize i = 0; i < g_variant_n_children(keys); ++i) {
    gint32 key = 0;
    g_variant_get_child(keys, i, "i", &key);
    any = any || key != 0;
  }
  g_variant_unref(keys);
  return any;
}

// kglobalaccel's answer to `action` for a key: the holder's name as System Settings shows it
// (the action id is [component, shortcut, component's name, shortcut's name], empty when no
// one holds the key).
std::optional<std::string> holder_in(GVariant* reply) {
  GVariant* action = g_variant_get_child_value(reply, 0);
  std::optional<std::string> holder;
  if (g_variant_n_children(action) >= 4) {
    const gchar* component = nullptr;
    const gchar* friendly = nullptr;
    g_variant_get_child(action, 0, "&s", &component);
    g_variant_get_child(action, 2, "&s", &friendly);
    holder = std::string(friendly != nullptr && *friendly != '\0' ? friendly : component);
  }
  g_variant_unref(action);
  return holder;
}

// One registration on its way through the portal's requests.
struct Registration {
  KeyChord chord;
  PortalShortcut shortcut;
  RegistrationDone done;
  std::shared_ptr<portal::Request> request;  // the request now waited for
};

class PortalShortcutService final : public ShortcutService {
 public:
  PortalShortcutService(ShellState& state, ShortcutServiceDescription description)
      : state_(state),
        handler_(std::move(description.handler)),
        session_token_(session_token_for(state.context.config.identifier)) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      bus_error_ = std::string("the session bus is not reachable: ") + error->message;
      g_error_free(error);
      return;
    }
    cancellable_ = g_cancellable_new();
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
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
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
          if (answer.error != nullptr)
            return fail(registration, portal::call_failure(answer.error, "global shortcuts"));
          (this->*answered)(registration, answer.code, answer.results);
        });
  }

  void create_session(Registration* registration) {
    const std::string token = portal::next_token("shortcuts");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token_.c_str()));
    g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(registration->shortcut));
    call(registration, "CreateSession", g_variant_new("(a{sv})", &options), token,
         &PortalShortcutService::session_created);
  }

  void session_created(Registration* registration, guint32 code, GVariant* results) {
    if (code != 0) return fail(registration, "the desktop refused a global-shortcut session");
    // Documented as an object path; xdg-desktop-portal has sent it as a string.
    GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
    const bool usable = handle != nullptr && (g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH) ||
                                              (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) &&
                                               g_variant_is_object_path(g_variant_get_string(handle, nullptr))));
    if (usable) session_ = g_variant_get_string(handle, nullptr);
    if (handle != nullptr) g_variant_unref(handle);
    if (!usable) return fail(registration, "the desktop's global-shortcut portal answered without a session");
    const std::string token = portal::next_token("list");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    call(registration, "ListShortcuts", g_variant_new("(oa{sv})", session_.c_str(), &options), token,
         &PortalShortcutService::shortcuts_listed);
  }

  void shortcuts_listed(Registration* registration, guint32 code, GVariant* results) {
    const Held held = code == 0 ? held_in(results, registration->shortcut.id) : Held{};
    if (held.listed) return settle_bound(registration, held);
    const std::string token = portal::next_token("bind");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    call(registration, "BindShortcuts",
         g_variant_new("(o@a(sa{sv})sa{sv})", session_.c_str(), shortcut_list(registration->shortcut), "", &options),
         token, &PortalShortcutService::shortcuts_bound);
  }

  void shortcuts_bound(Registration* registration, guint32 code, GVariant* results) {
    if (code == 1) return fail(registration, "the PrintScreen shortcut was declined on the desktop");
    if (code != 0) return fail(registration, "the desktop refused the PrintScreen shortcut");
    // The desktop answers with the shortcuts it bound; one the user left out is not bound.
    const Held held = held_in(results, registration->shortcut.id);
    if (!held.listed) return fail(registration, "the desktop did not bind the PrintScreen shortcut");
    settle_bound(registration, held);
  }

  // The shortcut is the session's. When the desktop says it gave it no key, nothing would
  // ever press it: the line says why, where known, and where the user gives it one. On KDE,
  // kglobalaccel itself is asked which key it gave and, without one, who holds Print.
  void settle_bound(Registration* registration, const Held& held) {
    bound_.push_back(Bound{registration->chord, registration->shortcut.id, false});
    const bool trigger_empty = held.trigger && held.trigger->empty();
    if (!on_kde())
      return trigger_empty ? fail(registration, no_key_reason(registration->shortcut, std::nullopt))
                           : settle(registration, {});
    const gchar* action[] = {session_token_.c_str(), registration->shortcut.id, "", "", nullptr};
    ask_kglobalaccel("shortcut", g_variant_new("(^as)", action), "(ai)", registration, trigger_empty,
                     &PortalShortcutService::kde_keys_known);
  }

  void kde_keys_known(Registration* registration, bool trigger_empty, GVariant* reply) {
    const bool keyless = reply != nullptr ? !any_key_in(reply) : trigger_empty;
    if (!keyless) return settle(registration, {});
    ask_kglobalaccel("action", g_variant_new("(i)", kQtKeyPrint), "(as)", registration, trigger_empty,
                     &PortalShortcutService::kde_holder_known);
  }

  void kde_holder_known(Registration* registration, bool, GVariant* reply) {
    fail(registration, no_key_reason(registration->shortcut, reply != nullptr ? holder_in(reply) : std::nullopt));
  }

  std::string no_key_reason(const PortalShortcut& shortcut, const std::optional<std::string>& holder) const {
    const std::string name = std::string("\"") + shortcut.description + "\"";
    if (!on_kde()) {
      return "the desktop bound the PrintScreen shortcut without a key; give " + name +
             " a key in the desktop's keyboard shortcut settings";
    }
    const std::string where = "System Settings → Shortcuts → " + session_token_;
    if (holder) {
      return "Print is taken by " + *holder + ", so the desktop gave " + name + " no key; give it a key in " + where +
             ", or take Print from " + *holder + " there";
    }
    return "the desktop bound the PrintScreen shortcut without a key; give " + name + " a key in " + where;
  }

  // One question to kglobalaccel for a registration; `known` gets the reply, or null when
  // kglobalaccel did not answer. Nothing is heard after the service is gone.
  using Known = void (PortalShortcutService::*)(Registration*, bool, GVariant*);
  struct Asking {
    PortalShortcutService* service;
    Registration* registration;
    bool trigger_empty;
    Known known;
  };

  void ask_kglobalaccel(const char* method, GVariant* parameters, const char* reply_type, Registration* registration,
                        bool trigger_empty, Known known) {
    g_dbus_connection_call(bus_, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", method, parameters,
                           G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_,
                           &PortalShortcutService::on_kglobalaccel,
                           new Asking{this, registration, trigger_empty, known});
  }

  static void on_kglobalaccel(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Asking> asking(static_cast<Asking*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (error != nullptr) {
      const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      if (gone) return;
    }
    (asking->service->*asking->known)(asking->registration, asking->trigger_empty, reply);
    if (reply != nullptr) g_variant_unref(reply);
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
  const std::string session_token_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_error_;
  GCancellable* cancellable_ = nullptr;  // kglobalaccel's answers still on their way
  guint activated_ = 0;
  guint deactivated_ = 0;
  std::string session_;
  std::vector<std::unique_ptr<Registration>> pending_;
  std::vector<Bound> bound_;
};

}  // namespace

std::unique_ptr<ShortcutService> start_portal_shortcut_service(ShellState& state,
                                                               ShortcutServiceDescription description) {
  auto service = std::make_unique<PortalShortcutService>(state, description);
  // Shortcuts named at start are registered as if asked for; their outcome has no one to tell.
  for (const KeyChord& chord : description.shortcuts) service->register_global_shortcut(chord, [](Result<void>) {});
  return service;
}

}  // namespace webshell
