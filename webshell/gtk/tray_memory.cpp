// A window that goes to the tray stays there for minutes or hours. Whatever a capture left
// behind in the page process (the screen-sized array kept for the next capture's pixels, the
// heap's freed canvases) then only costs memory, so a while after the window is hidden the page
// process is asked to let it go. A capture hides the window for far less than that, and so keeps
// its reused buffers.
#include <webkit2/webkit2.h>

#include "webshell/gtk/state.hpp"
#include "webshell/page_process/hand_bytes.hpp"

namespace webshell {

namespace {

constexpr guint kLetGoAfterSeconds = 5;
constexpr const char* kTimerKey = "lumarello-let-go-timer";

// Also the window's "map" and "destroy" handler: a window back on the screen, or gone, lets go of
// nothing.
void cancel_let_go(GtkWidget* window, gpointer = nullptr) {
  const guint timer = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), kTimerKey));
  if (timer != 0) g_source_remove(timer);
  g_object_set_data(G_OBJECT(window), kTimerKey, nullptr);
}

// data: the web view, held while the timer runs.
gboolean let_go(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(window)) g_object_set_data(G_OBJECT(window), kTimerKey, nullptr);
  if (!GTK_IS_WINDOW(window) || !gtk_widget_get_mapped(window)) {
    webkit_web_view_send_message_to_page(view, webkit_user_message_new(kLetGoMessage, nullptr), nullptr, nullptr,
                                         nullptr);
  }
  return G_SOURCE_REMOVE;
}

void on_unmap(GtkWidget* window, gpointer) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (!WEBKIT_IS_WEB_VIEW(child)) return;
  cancel_let_go(window);
  const guint timer = g_timeout_add_seconds_full(G_PRIORITY_LOW, kLetGoAfterSeconds, let_go, g_object_ref(child),
                                                 g_object_unref);
  g_object_set_data(G_OBJECT(window), kTimerKey, GUINT_TO_POINTER(timer));
}

}  // namespace

void release_memory_in_tray(GtkWidget* window) {
  g_signal_connect(window, "unmap", G_CALLBACK(on_unmap), nullptr);
  g_signal_connect(window, "map", G_CALLBACK(cancel_let_go), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(cancel_let_go), nullptr);
}

}  // namespace webshell
