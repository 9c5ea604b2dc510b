// The notification-area icon as a StatusNotifierItem on the session bus, its menu served over
// com.canonical.dbusmenu. The item is exported once and registered with every watcher that
// takes the watcher's name, so a panel that starts or restarts after the program shows it too.
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <string_view>

#include "webshell/gtk/tray.hpp"

namespace webshell {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// A panel that restarts takes its watcher off the bus for a moment, and a watcher that refuses
// the item may be replaced by one that takes it: only a tray that stays without a watcher this
// long lets the status icon stand in and is reported.
constexpr guint kWatcherAbsenceMs = 3000;
// A watcher may drop an item it took, without the item leaving: GNOME's AppIndicator extension
// does when its first read of the item's properties fails, as on a loaded start at log-in. The
// item then asks again, once the watcher's own list confirms it is gone, a few times at most, so
// a watcher that keeps dropping it is not asked for ever.
constexpr guint kDroppedRecheckMs = 1000;
constexpr int kMostDropsInARow = 5;
// Trays pick the pixmap nearest their own icon size.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 44, 48};

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The icon as the protocol carries it: width, height and ARGB32 pixels in network byte order.
GVariant* pixmap_entry(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guint8> argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guint8* p = row + x * channels;
      argb.push_back(alpha ? p[3] : 0xff);
      argb.push_back(p[0]);
      argb.push_back(p[1]);
      argb.push_back(p[2]);
    }
  }
  GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", width, height, data);
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

struct StatusNotifierItem {
  TrayRecord* tray = nullptr;
  GDBusConnection* bus = nullptr;
  std::string bus_name;
  guint object_id = 0;
  guint watch_id = 0;
  guint absence_timer = 0;
  guint unregistered_subscription = 0;
  guint recheck_timer = 0;
  int drops_in_a_row = 0;
  GCancellable* cancellable = nullptr;
  // The watcher that holds the item (its unique name), and the one being asked to.
  std::string watcher;
  std::string asking;
  std::string lost_reason;  // why no watcher holds the item, while the absence timer runs
  GVariant* pixmaps = nullptr;
  DbusmenuServer* menu_server = nullptr;

  ~StatusNotifierItem() {
    if (cancellable) {
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
    }
    if (absence_timer) g_source_remove(absence_timer);
    if (recheck_timer) g_source_remove(recheck_timer);
    if (bus && unregistered_subscription) g_dbus_connection_signal_unsubscribe(bus, unregistered_subscription);
    if (watch_id) g_bus_unwatch_name(watch_id);
    if (menu_server) g_object_unref(menu_server);
    if (bus && object_id) g_dbus_connection_unregister_object(bus, object_id);
    if (pixmaps) g_variant_unref(pixmaps);
    if (bus) g_object_unref(bus);
  }
};

namespace {

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  const TrayRecord& tray = *item->tray;
  const Context& context = tray.state->context;
  const std::string_view property(name);
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(context.config.identifier.c_str());
  if (property == "Title") return g_variant_new_string(context.config.product_name.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  // The install rules put the hicolor icons under the program's own name.
  if (property == "IconName") return g_variant_new_string(context.package_info.crate_name.c_str());
  if (property == "IconPixmap") return g_variant_ref(item->pixmaps);
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return empty_pixmaps();
  if (property == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tray.description.tooltip.c_str(), "");
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");  // IconThemePath, OverlayIconName, AttentionIconName, AttentionMovieName
}

void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  const std::string_view name(method);
  // The reply goes first: a handler may end the process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Scroll") return;
  gint32 x = 0;
  gint32 y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  // Activate is the tray's primary click. The menu itself the tray shows from the Menu property,
  // so ContextMenu reports the right click and opens nothing.
  MouseButton button = name == "Activate"            ? MouseButton::Left
                       : name == "SecondaryActivate" ? MouseButton::Middle
                                                     : MouseButton::Right;
  report_tray_click(*item->tray, button, x, y);
}

const GDBusInterfaceVTable kItemVTable = {call_method, get_property, nullptr, {}};

struct MenuChoice {
  TrayRecord* tray;
  std::string id;
};

void on_menu_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
  auto* choice = static_cast<MenuChoice*>(data);
  report_menu_choice(*choice->tray, choice->id);
}

DbusmenuServer* serve_menu(TrayRecord& tray) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  if (tray.description.menu) {
    for (const MenuItem& entry : tray.description.menu->items) {
      DbusmenuMenuitem* child = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
      dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
      g_signal_connect_data(
          child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item_activated),
          new MenuChoice{&tray, entry.id}, [](gpointer p, GClosure*) { delete static_cast<MenuChoice*>(p); },
          GConnectFlags(0));
      dbusmenu_menuitem_child_append(root, child);
      g_object_unref(child);
    }
  }
  DbusmenuServer* server = dbusmenu_server_new(kMenuPath);
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  return server;
}

struct Registration {
  StatusNotifierItem* item;
  std::string watcher;
};

gboolean on_watcher_absent(gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  item->absence_timer = 0;
  tray_item_lost(*item->tray, item->lost_reason);
  return G_SOURCE_REMOVE;
}

// No watcher holds the item now; the tray hears of it only if none takes the item in time.
void wait_for_another_watcher(StatusNotifierItem& item, std::string reason) {
  item.lost_reason = std::move(reason);
  if (item.absence_timer == 0) item.absence_timer = g_timeout_add(kWatcherAbsenceMs, on_watcher_absent, &item);
}

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Registration> registration(static_cast<Registration*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  StatusNotifierItem& item = *registration->item;
  // A watcher that left (or was replaced) while it was asked answers nothing that matters.
  if (item.asking != registration->watcher) {
    if (error) g_error_free(error);
    return;
  }
  item.asking.clear();
  if (error) {
    g_dbus_error_strip_remote_error(error);
    std::string text = std::string("the StatusNotifierWatcher refused the item: ") + error->message;
    g_error_free(error);
    wait_for_another_watcher(item, std::move(text));
    return;
  }
  item.watcher = registration->watcher;
  tray_item_hosted(*item.tray);
}

void register_with(StatusNotifierItem& item, const std::string& watcher);

// Whether a watcher's name for an item ("service", "service/path" or "service@path", the service
// being the item's own bus name or its connection's unique name) names this item.
bool names_this_item(const StatusNotifierItem& item, std::string_view id) {
  const std::string_view service = id.substr(0, id.find_first_of("/@"));
  const char* unique = g_dbus_connection_get_unique_name(item.bus);
  return service == item.bus_name || (unique != nullptr && service == unique);
}

void on_watcher_list(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Registration> check(static_cast<Registration*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  if (error) g_error_free(error);
  StatusNotifierItem& item = *check->item;
  bool listed = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
      gsize count = 0;
      const gchar** ids = g_variant_get_strv(value, &count);
      for (gsize i = 0; i < count && !listed; ++i) listed = names_this_item(item, ids[i]);
      g_free(ids);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  // The watcher was replaced or left meanwhile: its name watch deals with that.
  if (item.watcher != check->watcher) return;
  if (listed) {
    item.drops_in_a_row = 0;
    return;
  }
  item.watcher.clear();
  if (++item.drops_in_a_row > kMostDropsInARow) {
    wait_for_another_watcher(item, "the StatusNotifierWatcher dropped the item each time it was registered");
    return;
  }
  register_with(item, check->watcher);
}

gboolean on_dropped_recheck(gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  item->recheck_timer = 0;
  if (item->watcher.empty()) return G_SOURCE_REMOVE;
  g_dbus_connection_call(item->bus, item->watcher.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, item->cancellable, on_watcher_list,
                         new Registration{item, item->watcher});
  return G_SOURCE_REMOVE;
}

void on_item_unregistered(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  if (item->watcher.empty() || item->watcher != sender || item->recheck_timer != 0) return;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&s)", &id);
  if (!names_this_item(*item, id)) return;
  item->recheck_timer = g_timeout_add(kDroppedRecheckMs, on_dropped_recheck, item);
}

void register_with(StatusNotifierItem& item, const std::string& watcher) {
  item.asking = watcher;
  g_dbus_connection_call(item.bus, watcher.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         item.cancellable, on_registered, new Registration{&item, watcher});
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  if (item->absence_timer) {
    g_source_remove(item->absence_timer);
    item->absence_timer = 0;
  }
  if (item->watcher == owner || item->asking == owner) return;
  item->watcher.clear();
  item->drops_in_a_row = 0;
  register_with(*item, owner);
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* item = static_cast<StatusNotifierItem*>(data);
  // At the watch's start this reports a name that had no owner: nothing was lost.
  if (item->watcher.empty() && item->asking.empty() && item->absence_timer == 0) return;
  item->watcher.clear();
  item->asking.clear();
  wait_for_another_watcher(*item, "the StatusNotifierWatcher left the session bus");
}

bool own_name(GDBusConnection* bus, const std::string& name, std::string& why) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name.c_str(), 4u /* DO_NOT_QUEUE */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    why = "the tray item's bus name could not be owned: " + std::string(error->message);
    g_error_free(error);
    return false;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer != 1 /* PRIMARY_OWNER */) {
    why = "the tray item's bus name " + name + " is taken";
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<StatusNotifierItem> start_status_notifier_item(TrayRecord& tray, std::string& why) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    why = "the session bus cannot be reached: " + std::string(error->message);
    g_error_free(error);
    return nullptr;
  }
  auto item = std::make_shared<StatusNotifierItem>();
  item->tray = &tray;
  item->bus = bus;
  item->cancellable = g_cancellable_new();
  item->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                   std::to_string(tray.state->trays.size());
  if (!own_name(bus, item->bus_name, why)) return nullptr;

  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kPixmapSizes) {
    if (GdkPixbuf* pixbuf = tray_icon_pixbuf(tray, size)) {
      g_variant_builder_add_value(&pixmaps, pixmap_entry(pixbuf));
      g_object_unref(pixbuf);
    }
  }
  item->pixmaps = g_variant_ref_sink(g_variant_builder_end(&pixmaps));

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  item->object_id = g_dbus_connection_register_object(bus, kItemPath,
                                                      g_dbus_node_info_lookup_interface(node, kItemInterface),
                                                      &kItemVTable, item.get(), nullptr, &error);
  g_dbus_node_info_unref(node);
  if (item->object_id == 0) {
    why = "the tray item could not be exported: " + std::string(error->message);
    g_error_free(error);
    return nullptr;
  }
  item->menu_server = serve_menu(tray);
  item->unregistered_subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, kWatcherName, "StatusNotifierItemUnregistered", kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_item_unregistered, item.get(), nullptr);
  item->watch_id = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                                  on_watcher_vanished, item.get(), nullptr);
  return item;
}

bool status_notifier_watcher_present(StatusNotifierItem& item) {
  GVariant* reply = g_dbus_connection_call_sync(
      item.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace webshell
