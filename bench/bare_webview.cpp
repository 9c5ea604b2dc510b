// The yardstick for start-up time and idle memory: a plain GTK 3 window holding a WebKitGTK web
// view of an empty page, with the engine settings the program itself uses (no hardware
// acceleration, the document-viewer cache model), so the comparison is like for like. It opens
// its window at the size the program uses and then idles until it is closed or killed.
//
// usage: lumarello_bare_webview [--title TITLE]   (default title "bare-webview")
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  const char* title = "bare-webview";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--title") == 0) title = argv[i + 1];
  }
  gtk_init(nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_widget_show(window);

  gtk_main();
  return 0;
}
