// A small window that offers the files named on its command line as one drag of file URIs
// (text/uri-list over XDND), so that tests can drag files from "another program" onto a window.
// It prints "ready" once mapped and "drag-end" when a drag has finished, one line each.
#include <stdio.h>

#include <gtk/gtk.h>

static gchar** uris;

static void print_line(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                        gpointer user_data) {
  (void)widget;
  (void)context;
  (void)info;
  (void)time;
  (void)user_data;
  gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget;
  (void)context;
  (void)user_data;
  print_line("drag-end");
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer user_data) {
  (void)widget;
  (void)event;
  (void)user_data;
  print_line("ready");
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  uris = g_new0(gchar*, (gsize)argc);
  for (int i = 1; i < argc; ++i) {
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    uris[i - 1] = g_file_get_uri(file);
    g_object_unref(file);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "lumarello-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);

  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), area);
  static GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, 0}};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);

  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(uris);
  return 0;
}
