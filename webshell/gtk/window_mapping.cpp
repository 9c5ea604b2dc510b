// Waiting on the window manager: a hide that answers once the window is off the screen, and a
// maximize that is asked again once the window is mapped when the manager did not apply it.
#include <functional>
#include <memory>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include "webshell/gtk/display_kind.hpp"
#include "webshell/gtk/state.hpp"

namespace webshell {

namespace {

// A hide that the window manager never confirms is taken as done after this long.
constexpr gint64 kHideLimitUs = 450 * 1000;
// How often the manager's progress is looked at while waiting.
constexpr guint kHideLookMs = 2;
// One frame of a compositor: what it takes to redraw the screen without the window.
constexpr guint kCompositorFrameMs = 17;

struct HideWait {
  GtkWidget* window;
  std::function<void()> done;
  gint64 started;
};

#ifdef GDK_WINDOWING_X11
// Whether a compositing manager redraws the screen (it then shows the change a frame later).
bool compositing(Display* display) {
  char name[32];
  g_snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name, False)) != None;
}

// The window manager has let the window go: its frame is gone (the window is a child of the root
// again) and the window is no longer in the normal state (ICCCM's WM_STATE withdrawn or removed).
bool withdrawn(Display* display, ::Window xid) {
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, xid, &root, &parent, &children, &count) == 0) return true;
  if (children != nullptr) XFree(children);
  if (parent != root) return false;
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(display, xid, wm_state, 0, 1, False, wm_state, &type, &format, &items, &after,
                                     &data);
  bool normal = got == Success && data != nullptr && items >= 1 && format == 32 &&
                *reinterpret_cast<unsigned long*>(data) == 1 /* NormalState */;
  if (data != nullptr) XFree(data);
  return !normal;
}
#endif

void finish_after(guint ms, HideWait* wait) {
  g_timeout_add(
      ms,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<HideWait*>(data);
        w->done();
        g_object_unref(w->window);
        delete w;
        return G_SOURCE_REMOVE;
      },
      wait);
}

gboolean look_at_hide(gpointer data) {
  auto* wait = static_cast<HideWait*>(data);
  bool gone = g_get_monotonic_time() - wait->started >= kHideLimitUs;
  guint settle = 0;
#ifdef GDK_WINDOWING_X11
  GdkDisplay* gdk_display = gtk_widget_get_display(wait->window);
  GdkWindow* gdk_window = gtk_widget_get_window(wait->window);
  if (!gone && GDK_IS_X11_DISPLAY(gdk_display) && gdk_window != nullptr) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    gdk_x11_display_error_trap_push(gdk_display);
    gone = withdrawn(display, GDK_WINDOW_XID(gdk_window));
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    if (gone && compositing(display)) settle = kCompositorFrameMs;
  } else if (!gone) {
    gone = true;
    settle = kCompositorFrameMs;
  }
#else
  gone = true;
  settle = kCompositorFrameMs;
#endif
  if (!gone) return G_SOURCE_CONTINUE;
  finish_after(settle, wait);
  return G_SOURCE_REMOVE;
}

}  // namespace

void hide_off_screen(GtkWidget* window, std::function<void()> done) {
  if (!gtk_widget_get_visible(window)) {
    done();
    return;
  }
  gtk_widget_hide(window);
  // Everything sent so far has reached the display server; on Wayland the surface is gone once
  // the compositor has drawn its next frame.
  gdk_display_sync(gtk_widget_get_display(window));
  auto* wait = new HideWait{GTK_WIDGET(g_object_ref(window)), std::move(done), g_get_monotonic_time()};
  if (is_wayland_display()) {
    finish_after(kCompositorFrameMs, wait);
    return;
  }
  if (look_at_hide(wait) == G_SOURCE_CONTINUE) g_timeout_add(kHideLookMs, look_at_hide, wait);
}

namespace {

// How long after the window is mapped the manager has to apply a maximize before it is asked again.
constexpr guint kMaximizeTakeMs = 150;

gboolean check_maximized(gpointer data) {
  auto* window = static_cast<GtkWidget*>(data);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const bool wanted = g_object_get_data(G_OBJECT(window), "lumarello-maximize-wanted") != nullptr;
  if (wanted && gtk_widget_get_mapped(window) && gdk_window != nullptr &&
      (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_MAXIMIZED) == 0) {
    gtk_window_maximize(GTK_WINDOW(window));
  }
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&on_mapped), nullptr);
  g_timeout_add(kMaximizeTakeMs, check_maximized, g_object_ref(window));
  return FALSE;
}

// The user (or anything else) unmaximizing the shown window ends the wish.
gboolean on_window_state(GtkWidget* window, GdkEventWindowState* event, gpointer) {
  const bool shown = (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) == 0 && gtk_widget_get_mapped(window);
  if (shown && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0 &&
      (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) == 0) {
    g_object_set_data(G_OBJECT(window), "lumarello-maximize-wanted", nullptr);
  }
  return FALSE;
}

}  // namespace

void show_window(GtkWidget* window) {
  // A window that was maximized when it was hidden is mapped maximized, so that its first frame
  // has its final size: the window manager does not keep the state of a withdrawn window.
  if (!gtk_widget_get_visible(window) && g_object_get_data(G_OBJECT(window), "lumarello-maximize-wanted") != nullptr) {
    gtk_window_maximize(GTK_WINDOW(window));
  }
  gtk_widget_show(window);
}

void maximize_window(GtkWidget* window) {
  if (g_object_get_data(G_OBJECT(window), "lumarello-state-watched") == nullptr) {
    g_object_set_data(G_OBJECT(window), "lumarello-state-watched", GINT_TO_POINTER(1));
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  }
  g_object_set_data(G_OBJECT(window), "lumarello-maximize-wanted", GINT_TO_POINTER(1));
  gtk_window_maximize(GTK_WINDOW(window));
  // A manager that is still mapping the window may drop the request (seen on GNOME): once the
  // window is mapped, and when it is not maximized by then, it is asked once more.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&on_mapped), nullptr);
  if (gtk_widget_get_mapped(window)) {
    g_timeout_add(kMaximizeTakeMs, check_maximized, g_object_ref(window));
  } else {
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  }
}

void unmaximize_window(GtkWidget* window) {
  g_object_set_data(G_OBJECT(window), "lumarello-maximize-wanted", nullptr);
  gtk_window_unmaximize(GTK_WINDOW(window));
}

}  // namespace webshell
