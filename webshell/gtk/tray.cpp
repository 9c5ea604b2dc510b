// The notification-area icon: which backend shows it, and what both report to the program.
//
// A StatusNotifierWatcher on the session bus (KDE Plasma, GNOME with its AppIndicator extension,
// XFCE, Cinnamon, MATE, Budgie, LXQt, waybar and swaybar) takes the item; else an XEmbed tray on
// the X screen (trayer, stalonetray, older panels) takes GTK's status icon. The item keeps
// watching the watcher's name, so a panel that starts or restarts later gets the item again; while
// no watcher holds the item the status icon stands in on X11.
#include <gdk/gdkx.h>

#include "webshell/gtk/tray.hpp"

namespace webshell {

void report_tray_event(TrayRecord& tray, TrayEventKind kind, MouseButton button, ButtonState state, double x,
                       double y) {
  if (!tray.description.icon_handler) return;
  TrayIconEvent event;
  event.kind = kind;
  event.button = button;
  event.state = state;
  event.x = x;
  event.y = y;
  App app(tray.state->self.lock());
  tray.description.icon_handler(app, event);
}

void report_tray_click(TrayRecord& tray, MouseButton button, double x, double y) {
  report_tray_event(tray, TrayEventKind::Click, button, ButtonState::Down, x, y);
  report_tray_event(tray, TrayEventKind::Click, button, ButtonState::Up, x, y);
}

void report_menu_choice(TrayRecord& tray, const std::string& id) {
  if (!tray.description.menu_handler) return;
  App app(tray.state->self.lock());
  tray.description.menu_handler(app, id);
}

namespace {

bool x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

// Why neither backend can show the icon now.
std::string no_tray_reason(const std::string& item_reason) {
  if (!x11_display()) return item_reason + "; the display is not X11, so there is no XEmbed tray";
  return item_reason + " and no XEmbed system tray on the screen";
}

void report_failure(TrayRecord& tray, const std::string& text) {
  if (tray.failure_reported) return;
  tray.failure_reported = true;
  if (!tray.description.failure_handler) return;
  App app(tray.state->self.lock());
  tray.description.failure_handler(app, text);
}

}  // namespace

void tray_item_hosted(TrayRecord& tray) { hide_status_icon(tray); }

void tray_item_lost(TrayRecord& tray, const std::string& reason) {
  if (x11_display()) show_status_icon(tray);
  if (!xembed_tray_present()) report_failure(tray, no_tray_reason(reason));
}

GdkPixbuf* tray_icon_pixbuf(const TrayRecord& tray, int size) {
  if (!tray.description.icon) return nullptr;
  // The drawing made for this size, else the smallest larger one (scaling down blurs less than
  // scaling up), else the icon.
  const Image* chosen = nullptr;
  for (const Image& drawn : tray.description.sized_icons) {
    if (drawn.width < static_cast<std::uint32_t>(size)) continue;
    if (chosen == nullptr || drawn.width < chosen->width) chosen = &drawn;
  }
  const Image& image = chosen != nullptr ? *chosen : *tray.description.icon;
  GdkPixbuf* source = pixbuf_from_image(image);
  if (image.width == static_cast<std::uint32_t>(size) && image.height == static_cast<std::uint32_t>(size))
    return source;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR);
  g_object_unref(source);
  return scaled;
}

Result<void> build_tray(ShellState& state, TrayBuilder description) {
  if (!state.loop_running) return Error{"the message loop is not running"};
  auto record = std::make_unique<TrayRecord>();
  TrayRecord& tray = *record;
  tray.state = &state;
  tray.description = std::move(description);
  state.trays.push_back(std::move(record));

  std::string item_reason;
  tray.item = start_status_notifier_item(tray, item_reason);
  if (tray.item && status_notifier_watcher_present(*tray.item))
    return {};  // it registers when its watch sees the watcher
  if (tray.item) item_reason = "no StatusNotifierWatcher on the session bus";
  // On X11 the status icon is made even without a tray manager: one that starts later takes it.
  if (x11_display()) show_status_icon(tray);
  if (xembed_tray_present()) return {};
  tray.failure_reported = true;
  return Error{no_tray_reason(item_reason)};
}

Result<void> TrayBuilder::build_tray_icon(App& app) { return webshell::build_tray(*app.state(), *this); }

}  // namespace webshell
