// What the tray's two backends share: reporting to the program's handlers, the choice between
// them, and each backend's entry points.
#pragma once

#include <memory>
#include <string>

#include "webshell/gtk/state.hpp"

namespace webshell {

// To the program's handlers, on the main thread.
void report_tray_event(TrayRecord& tray, TrayEventKind kind, MouseButton button, ButtonState state, double x, double y);
// A press and then a release of one button, as one click on the icon gives.
void report_tray_click(TrayRecord& tray, MouseButton button, double x, double y);
void report_menu_choice(TrayRecord& tray, const std::string& id);

// The item tells the tray that a watcher has taken it, or that none holds it any more and why.
void tray_item_hosted(TrayRecord& tray);
void tray_item_lost(TrayRecord& tray, const std::string& reason);

// ---- XEmbed (tray_status_icon.cpp) ----

// True when the display is X11 and a tray manager owns the screen's system-tray selection.
bool xembed_tray_present();
void show_status_icon(TrayRecord& tray);
void hide_status_icon(TrayRecord& tray);

// ---- StatusNotifierItem (tray_status_notifier.cpp) ----

// Exports the item and its menu on the session bus and watches the watcher's name; the item
// registers itself with every watcher that appears. Null with the reason in `why` when the
// session bus cannot be reached or the item cannot be exported.
std::shared_ptr<StatusNotifierItem> start_status_notifier_item(TrayRecord& tray, std::string& why);
// True when a StatusNotifierWatcher owns its name on the bus now.
bool status_notifier_watcher_present(StatusNotifierItem& item);

// The icon image as the tray backends draw it, at `size` x `size` pixels; a new reference.
GdkPixbuf* tray_icon_pixbuf(const TrayRecord& tray, int size);

}  // namespace webshell
