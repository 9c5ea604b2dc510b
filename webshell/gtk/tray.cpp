// The notification-area icon through GTK's status icon (XEmbed tray).
#include "webshell/gtk/state.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace webshell {

namespace {

struct TrayContext {
  ShellState* state;
  TrayRecord* tray;
};

MouseButton button_of(guint button) {
  if (button == 3) return MouseButton::Right;
  if (button == 2) return MouseButton::Middle;
  return MouseButton::Left;
}

void report(TrayContext* ctx, const TrayIconEvent& event) {
  if (!ctx->tray->description.icon_handler) return;
  App app(ctx->state->self.lock());
  ctx->tray->description.icon_handler(app, event);
}

void popup_menu(TrayContext* ctx, GdkEvent* trigger) {
  if (ctx->tray->menu == nullptr) return;
  gtk_menu_popup_at_pointer(GTK_MENU(ctx->tray->menu), trigger);
}

gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* ctx = static_cast<TrayContext*>(data);
  TrayIconEvent e;
  e.kind = event->type == GDK_2BUTTON_PRESS ? TrayEventKind::DoubleClick : TrayEventKind::Click;
  if (event->type == GDK_3BUTTON_PRESS) return TRUE;
  e.button = button_of(event->button);
  e.state = ButtonState::Down;
  e.x = event->x_root;
  e.y = event->y_root;
  report(ctx, e);
  if (e.kind == TrayEventKind::Click && e.button == MouseButton::Left && ctx->tray->description.left_click_menu)
    popup_menu(ctx, reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* ctx = static_cast<TrayContext*>(data);
  TrayIconEvent e;
  e.kind = TrayEventKind::Click;
  e.button = button_of(event->button);
  e.state = ButtonState::Up;
  e.x = event->x_root;
  e.y = event->y_root;
  report(ctx, e);
  if (e.button == MouseButton::Right) popup_menu(ctx, reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

struct MenuItemContext {
  ShellState* state;
  TrayRecord* tray;
  std::string id;
};

void on_menu_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItemContext*>(data);
  if (!item->tray->description.menu_handler) return;
  App app(item->state->self.lock());
  item->tray->description.menu_handler(app, item->id);
}

}  // namespace

Result<void> build_tray(ShellState& state, TrayBuilder description) {
  if (!state.loop_running) return Error{"the message loop is not running"};
  auto tray = std::make_unique<TrayRecord>();
  tray->description = std::move(description);
  TrayRecord* t = tray.get();
  GtkStatusIcon* icon = nullptr;
  if (t->description.icon) {
    GdkPixbuf* pixbuf = pixbuf_from_image(*t->description.icon);
    icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
  } else {
    icon = gtk_status_icon_new_from_icon_name("image-x-generic");
  }
  if (icon == nullptr) return Error{"the status icon could not be created"};
  gtk_status_icon_set_tooltip_text(icon, t->description.tooltip.c_str());
  gtk_status_icon_set_title(icon, t->description.tooltip.c_str());
  gtk_status_icon_set_name(icon, "lumarello");
  if (t->description.menu) {
    t->menu = gtk_menu_new();
    g_object_ref_sink(t->menu);
    for (const MenuItem& item : t->description.menu->items) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      gtk_widget_set_name(widget, item.id.c_str());
      auto* ctx = new MenuItemContext{&state, t, item.id};
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_menu_item), ctx,
                            [](gpointer p, GClosure*) { delete static_cast<MenuItemContext*>(p); }, GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(t->menu), widget);
      gtk_widget_show(widget);
    }
  }
  auto* ctx = new TrayContext{&state, t};
  g_signal_connect(icon, "button-press-event", G_CALLBACK(on_press), ctx);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_release), ctx);
  gtk_status_icon_set_visible(icon, TRUE);
  t->status_icon = G_OBJECT(icon);
  state.trays.push_back(std::move(tray));
  return {};
}

Result<void> TrayBuilder::build_tray_icon(App& app) { return webshell::build_tray(*app.state(), *this); }

}  // namespace webshell

G_GNUC_END_IGNORE_DEPRECATIONS
