// The yardstick for start-up time and idle memory: a plain GTK 3 window holding a WebKitGTK web
// view of an empty page, with the engine settings the program itself uses (no hardware
// acceleration, the document-viewer cache model), so the comparison is like for like. It opens
// its window at the size the program uses and then idles until it is closed or killed.
//
// usage: lumarello_bare_webview [--title TITLE] [--page FILE] [--maximize]
//        (default title "bare-webview"; default page about:blank; FILE is shown instead, in a
//        maximized window with --maximize)
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  const char* title = "bare-webview";
  const char* page = nullptr;
  bool maximize = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--maximize") == 0) maximize = true;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--title") == 0) title = argv[i + 1];
    if (std::strcmp(argv[i], "--page") == 0) page = argv[i + 1];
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
  gchar* uri = page != nullptr ? g_filename_to_uri(page, nullptr, nullptr) : g_strdup("about:blank");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri != nullptr ? uri : "about:blank");
  g_free(uri);
  if (maximize) gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show(window);

  gtk_main();
  return 0;
}
