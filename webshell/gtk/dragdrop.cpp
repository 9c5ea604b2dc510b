// File drops from other programs: the shell takes text/uri-list drags away from the web view and
// reports them to the page as window drop events with the local paths.
#include "webshell/gtk/state.hpp"

namespace webshell {

namespace {

constexpr const char* kDragDropEvent = "shell://drag-drop";
constexpr guint kUriListInfo = 1;

Json paths_from_selection(GtkSelectionData* data) {
  Json paths = Json::array();
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** u = uris; *u != nullptr; ++u) {
    gchar* filename = g_filename_from_uri(*u, nullptr, nullptr);
    if (filename == nullptr) continue;
    gchar* utf8 = g_filename_display_name(filename);
    paths.push_back(utf8);
    g_free(utf8);
    g_free(filename);
  }
  g_strfreev(uris);
  return paths;
}

struct DropContext {
  ShellState* state;
  WindowRecord* window;
  gint last_x = 0;
  gint last_y = 0;
};

void send(DropContext* ctx, const Json& payload) {
  WindowEvent event(WindowEventKind::DragDrop);
  auto listeners = ctx->window->listeners;
  for (auto& listener : listeners) listener(event);
  emit_to_window(*ctx->state, *ctx->window, kDragDropEvent, payload);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* ctx = static_cast<DropContext*>(data);
  GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target == GDK_NONE) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return FALSE;
  }
  ctx->last_x = x;
  ctx->last_y = y;
  if (!ctx->window->drag_inside) {
    ctx->window->drag_inside = true;
    ctx->window->drop_pending = false;
    // The paths come with the data; ask for them now so that "enter" carries them.
    gtk_drag_get_data(widget, context, target, time);
  } else {
    send(ctx, Json{{"type", "over"}, {"position", {{"x", x}, {"y", y}}}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* ctx = static_cast<DropContext*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before a drop too; the drop then reports by itself.
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* c = static_cast<DropContext*>(p);
        if (c->window->drag_inside && !c->window->drop_pending) {
          c->window->drag_inside = false;
          send(c, Json{{"type", "leave"}});
        }
        return G_SOURCE_REMOVE;
      },
      ctx);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* ctx = static_cast<DropContext*>(data);
  GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target == GDK_NONE) return FALSE;
  ctx->window->drop_pending = true;
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto* ctx = static_cast<DropContext*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Json paths = paths_from_selection(selection);
  // GTK gives the pointer with the data only for drops; an "enter" takes it from the motion.
  Json position = ctx->window->drop_pending ? Json{{"x", x}, {"y", y}} : Json{{"x", ctx->last_x}, {"y", ctx->last_y}};
  if (ctx->window->drop_pending) {
    ctx->window->drop_pending = false;
    ctx->window->drag_inside = false;
    gtk_drag_finish(context, TRUE, FALSE, time);
    send(ctx, Json{{"type", "drop"}, {"paths", paths}, {"position", position}});
  } else {
    send(ctx, Json{{"type", "enter"}, {"paths", paths}, {"position", position}});
  }
}

}  // namespace

void attach_drop_handling(ShellState& state, WindowRecord& window) {
  GtkWidget* view = GTK_WIDGET(window.webview);
  // The web view's own acceptance of drops is off, so that each drop is handled once, here.
  gtk_drag_dest_unset(view);
  static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, kUriListInfo}};
  gtk_drag_dest_set(view, static_cast<GtkDestDefaults>(0), targets, 1, GDK_ACTION_COPY);
  auto* ctx = new DropContext{&state, &window};
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), ctx);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), ctx);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), ctx);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), ctx);
}

}  // namespace webshell
