// xfsettingsd grabs the keys of the "commands" list and xfwm4 those of the "xfwm4" list, each from
// its "custom" copy once the user's own list overrides the defaults, else from "default". Only
// asked after a grab was refused, so a blocking call with a short time-out costs a normal start
// nothing; a session without xfconf is never made to start one.
#include "webshell/gtk/xfce_key_binding.hpp"

#include <gio/gio.h>

namespace webshell {

namespace {

constexpr const char* kXfconfName = "org.xfce.Xfconf";
constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
constexpr const char* kChannel = "xfce4-keyboard-shortcuts";
constexpr int kTimeoutMs = 1000;

// The property's value, or null when it is missing or xfconf does not answer.
GVariant* xfconf_property(GDBusConnection* bus, const std::string& property) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kXfconfName, kXfconfPath, kXfconfName, "GetProperty", g_variant_new("(ss)", kChannel, property.c_str()),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::optional<DesktopKeyBinding> binding_in(GDBusConnection* bus, const std::string& group,
                                            const std::string& accelerator) {
  bool custom = false;
  if (GVariant* override_value = xfconf_property(bus, "/" + group + "/custom/override")) {
    custom = g_variant_is_of_type(override_value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(override_value);
    g_variant_unref(override_value);
  }
  std::string property = "/" + group + (custom ? "/custom/" : "/default/") + accelerator;
  GVariant* action = xfconf_property(bus, property);
  if (action == nullptr) return std::nullopt;
  std::optional<DesktopKeyBinding> found;
  if (g_variant_is_of_type(action, G_VARIANT_TYPE_STRING)) {
    found = DesktopKeyBinding{group, property, g_variant_get_string(action, nullptr)};
  }
  g_variant_unref(action);
  return found;
}

}  // namespace

std::optional<DesktopKeyBinding> xfce_key_binding(const std::string& accelerator) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  std::optional<DesktopKeyBinding> found = binding_in(bus, "commands", accelerator);
  if (!found) found = binding_in(bus, "xfwm4", accelerator);
  g_object_unref(bus);
  return found;
}

}  // namespace webshell
