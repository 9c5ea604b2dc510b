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

struct LetGo {
  WebKitWebView* view;  // held while the timer runs
};

void cancel_let_go(GtkWidget* window) {
  const guint timer = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), kTimerKey));
  if (timer != 0) g_source_remove(timer);
  g_object_set_data(G_OBJECT(window), kTimerKey, nullptr);
}

gboolean let_go(gpointer data) {
  auto* job = static_cast<LetGo*>(data);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(job->view));
  if (GTK_IS_WINDOW(window)) g_object_set_data(G_OBJECT(window), kTimerKey, nullptr);
  if (!GTK_IS_WINDOW(window) || !gtk_widget_get_mapped(window)) {
    webkit_web_view_send_message_to_page(job->view, webkit_user_message_new(kLetGoMessage, nullptr), nullptr, nullptr,
                                         nullptr);
  }
  return G_SOURCE_REMOVE;
}

void on_unmap(GtkWidget* window, gpointer) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (!WEBKIT_IS_WEB_VIEW(child)) return;
  cancel_let_go(window);
  auto* job = new LetGo{WEBKIT_WEB_VIEW(g_object_ref(child))};
  const guint timer = g_timeout_add_seconds_full(G_PRIORITY_LOW, kLetGoAfterSeconds, let_go, job, [](gpointer p) {
    auto* gone = static_cast<LetGo*>(p);
    g_object_unref(gone->view);
    delete gone;
  });
  g_object_set_data(G_OBJECT(window), kTimerKey, GUINT_TO_POINTER(timer));
}

void on_map(GtkWidget* window, gpointer) { cancel_let_go(window); }

void on_destroy(GtkWidget* window, gpointer) { cancel_let_go(window); }

}  // namespace

void release_memory_in_tray(GtkWidget* window) {
  g_signal_connect(window, "unmap", G_CALLBACK(on_unmap), nullptr);
  g_signal_connect(window, "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
}

}  // namespace webshell
