// The notification-area icon through GTK's status icon, for XEmbed trays on X11.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "webshell/gtk/tray.hpp"

// Shows the tray icon as GTK's status icon for XEmbed trays and reports its clicks and menu
// choices to the program; the deprecation warnings of that API are silenced up to the end.
// show_status_icon creates the icon the first time it is needed, building the menu from the
// description and connecting press and release handlers that receive the TrayRecord; later calls
// only switch it visible, and hide_status_icon hides it. xembed_tray_present tells whether a tray
// manager owns the screen's system-tray selection.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace webshell {

namespace {

// X button 3 is right and 2 is middle; any other number, including extra buttons, counts as Left.
MouseButton button_of(guint button) {
  if (button == 3) return MouseButton::Right;
  if (button == 2) return MouseButton::Middle;
  return MouseButton::Left;
}

// A tray described without a menu opens nothing on any click.
void popup_menu(TrayRecord* tray, GdkEvent* trigger) {
  if (tray->menu == nullptr) return;
  gtk_menu_popup_at_pointer(GTK_MENU(tray->menu), trigger);
}

gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<TrayRecord*>(data);
  // Only the GDK_3BUTTON_PRESS event is dropped; the plain press that comes before it is still
  // reported.
  if (event->type == GDK_3BUTTON_PRESS) return TRUE;
  TrayEventKind kind = event->type == GDK_2BUTTON_PRESS ? TrayEventKind::DoubleClick : TrayEventKind::Click;
  MouseButton button = button_of(event->button);
  report_tray_event(*tray, kind, button, ButtonState::Down, event->x_root, event->y_root);
  // The left button opens the menu on its press, and only when left_click_menu is set; the right
  // button opens it on release, and a double click never does.
  if (kind == TrayEventKind::Click && button == MouseButton::Left && tray->description.left_click_menu)
    popup_menu(tray, reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<TrayRecord*>(data);
  MouseButton button = button_of(event->button);
  // Every release is reported as a Click, even the one that ends a double click.
  report_tray_event(*tray, TrayEventKind::Click, button, ButtonState::Up, event->x_root, event->y_root);
  if (button == MouseButton::Right) popup_menu(tray, reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

struct MenuItemContext {
  TrayRecord* tray;
  std::string id;
};

void on_menu_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemContext*>(data);
  report_menu_choice(*item->tray, item->id);
}

GtkWidget* build_menu(TrayRecord& tray) {
  GtkWidget* menu = gtk_menu_new();
  // Takes ownership of the floating menu, which has no parent, so it stays alive while tray.menu
  // holds it.
  g_object_ref_sink(menu);
  for (const MenuItem& item : tray.description.menu->items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    gtk_widget_set_name(widget, item.id.c_str());
    // The destroy notifier frees ctx once the handler is disconnected; ctx keeps a raw pointer, so
    // the TrayRecord must outlive the menu.
    auto* ctx = new MenuItemContext{&tray, item.id};
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(on_menu_item), ctx,
        [](gpointer p, GClosure*) { delete static_cast<MenuItemContext*>(p); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    gtk_widget_show(widget);
  }
  return menu;
}

GtkStatusIcon* create_status_icon(TrayRecord& tray) {
  GtkStatusIcon* icon = nullptr;
  if (tray.description.icon) {
    GdkPixbuf* pixbuf = pixbuf_from_image(*tray.description.icon);
    icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
  } else {
    icon = gtk_status_icon_new_from_icon_name("image-x-generic");
  }
  gtk_status_icon_set_tooltip_text(icon, tray.description.tooltip.c_str());
  gtk_status_icon_set_title(icon, tray.description.tooltip.c_str());
  // No gtk_status_icon_set_name: renaming an icon that is already shown makes GDK print a
  // Gdk-CRITICAL about gdk_window_thaw_toplevel_updates once the icon embeds. Without it the
  // icon's window class is the program's name.
  if (tray.description.menu) tray.menu = build_menu(tray);
  // The record is owned through unique_ptr in state.trays, so the address given to both handlers
  // stays fixed.
  g_signal_connect(icon, "button-press-event", G_CALLBACK(on_press), &tray);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_release), &tray);
  return icon;
}

}  // namespace

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  // One selection per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0".
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

void show_status_icon(TrayRecord& tray) {
  // Made once and kept; hiding only makes it invisible, so a later show reuses the same icon and
  // menu.
  if (tray.status_icon == nullptr) tray.status_icon = G_OBJECT(create_status_icon(tray));
  gtk_status_icon_set_visible(GTK_STATUS_ICON(tray.status_icon), TRUE);
}

void hide_status_icon(TrayRecord& tray) {
  // Before the icon exists there is nothing to hide.
  if (tray.status_icon != nullptr) gtk_status_icon_set_visible(GTK_STATUS_ICON(tray.status_icon), FALSE);
}

}  // namespace webshell

G_GNUC_END_IGNORE_DEPRECATIONS
