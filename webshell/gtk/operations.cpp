// Page calls: the permission check, the shell operations behind the "plugin:" keys the page uses,
// and hand-off of everything else to the program's command handler.
#include <stdexcept>
#include <utility>
#include <vector>

#include "webshell/gtk/display_kind.hpp"
#include "webshell/gtk/state.hpp"
#include "webshell/opener_scope.hpp"

namespace webshell {

namespace {

using Outcome = CommandOutcome;

// One rule for every argument a shell operation reads: a key that is missing or null is not
// given (the operation's default applies, or, where the operation needs it, it is refused), and a
// value of another type is refused with a text naming the argument. The refusal is thrown and
// answered as the call's error by the bridge.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the refusal text and throws it, so a bad argument ends the operation at once. For
// example, a missing `handler` on listen reads "invalid args `handler` for command `listen`:
// expected a whole number".
[[noreturn]] void refuse_argument(std::string_view op, std::string_view key, std::string_view expected) {
  throw BadArgument("invalid args `" + std::string(key) + "` for command `" + std::string(op) + "`: expected " +
                    std::string(expected));
}

// Returns a pointer into args, or null when args is not an object, the key is absent or its value
// is null. The pointer lives only as long as args does.
const Json* given(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

// The `shown` name lets a nested key such as `title` inside options be named "options.title" in
// the refusal. When it is empty, the key itself is named.
std::optional<std::string> optional_text(const Json& args, std::string_view op, std::string_view key,
                                         std::string_view shown = {}) {
  const Json* value = given(args, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) refuse_argument(op, shown.empty() ? key : shown, "a string");
  return value->get<std::string>();
}

// A missing or null key is refused with the same wording as a value of the wrong type.
std::string required_text(const Json& args, std::string_view op, std::string_view key) {
  std::optional<std::string> value = optional_text(args, op, key);
  if (!value) refuse_argument(op, key, "a string");
  return *value;
}

// Absent or null reads as false. The refusal always names `shown`, so every caller passes it.
bool optional_flag(const Json& args, std::string_view op, std::string_view key, std::string_view shown) {
  const Json* value = given(args, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) refuse_argument(op, shown, "a boolean");
  return value->get<bool>();
}

// Only unsigned JSON numbers pass. A negative number, a fraction or a number sent as text is
// refused, as is a missing key.
std::uint64_t required_id(const Json& args, std::string_view op, std::string_view key) {
  const Json* value = given(args, key);
  if (value == nullptr || !value->is_number_unsigned()) refuse_argument(op, key, "a whole number");
  return value->get<std::uint64_t>();
}

// A missing options key yields a shared empty object, so callers read nested keys the same way
// whether options was sent or not.
const Json& optional_object(const Json& args, std::string_view op, std::string_view key) {
  static const Json empty = Json::object();
  const Json* value = given(args, key);
  if (value == nullptr) return empty;
  if (!value->is_object()) refuse_argument(op, key, "an object");
  return *value;
}

// ---- window ----

std::optional<Outcome> window_operation(ShellState& state, WindowRecord& caller, std::string_view op,
                                        const Json& args) {
  // The page acts on its own window only.
  std::string label = optional_text(args, op, "label").value_or("");
  // An empty label means the caller's own window. Any other window's label is answered as not
  // found, and that window is left alone.
  if (!label.empty() && label != caller.label) return Outcome::failure("window not found: " + label);
  Window window(state.self.lock(), caller.label);
  Result<void> result;
  if (op == "show") result = window.show();
  else if (op == "hide") result = window.hide();
  else if (op == "maximize") result = window.maximize();
  else if (op == "unmaximize") result = window.unmaximize();
  else if (op == "unminimize") result = window.unminimize();
  else if (op == "set_focus") result = window.focus();
  else if (op == "set_always_on_top") {
    // The argument is checked before the Wayland test, so a badly typed value is refused the same
    // way in every session.
    const Json* value = given(args, "value");
    if (value == nullptr || !value->is_boolean()) refuse_argument(op, "value", "a boolean");
    // No Wayland compositor lets a client keep itself above the others.
    if (is_wayland_display()) return Outcome::failure("always on top is not offered in a Wayland session");
    result = window.set_always_on_top(value->get<bool>());
  } else if (op == "is_visible") {
    // Answers the visibility flag directly, skipping the shared result handling below.
    return Outcome::success(window.is_visible());
  } else {
    // Null tells handle_page_call that the operation is unknown, and it answers "not supported by
    // this shell".
    return std::nullopt;
  }
  // A failing window call becomes an error answer carrying its text. Success answers null.
  if (!result) return Outcome::failure(result.error());
  return Outcome::success(nullptr);
}

// The page's hide answers once the window is off the screen, so that a capture after it never
// shows the window and never waits longer than the window manager takes.
void run_window_hide(ShellState& state, WindowRecord& caller, const CommandResponder& respond, const Json& args) {
  std::string label = optional_text(args, "hide", "label").value_or("");
  if (!label.empty() && label != caller.label) {
    respond(Outcome::failure("window not found: " + label));
    return;
  }
  // Without a widget or a running main loop, the off-screen callback could never fire, so the call
  // is answered now.
  if (caller.window == nullptr || !state.loop_running) {
    respond(Outcome::failure("window not found"));
    return;
  }
  // The responder is captured by copy, so it outlives this frame until the window manager reports
  // the window hidden.
  hide_off_screen(caller.window, [respond] { respond(Outcome::success(nullptr)); });
}

// ---- events ----

std::optional<Outcome> event_operation(ShellState& state, WindowRecord& caller, std::string_view op, const Json& args) {
  // Any other event operation falls through as unsupported.
  if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") return std::nullopt;
  std::string event = required_text(args, op, "event");
  // The name is checked before any subscription or emit, so an invalid name changes nothing.
  if (!is_valid_event_name(event)) return Outcome::failure("invalid event name: " + event);
  if (op == "listen") {
    std::uint64_t id = required_id(args, op, "handler");
    // The same handler id may be listed twice for one event. The id itself is the answer value.
    caller.subscriptions[event].push_back(id);
    return Outcome::success(id);
  }
  if (op == "unlisten") {
    std::uint64_t id = required_id(args, op, "eventId");
    auto& ids = caller.subscriptions[event];
    // Removes every entry with this id. An unknown event or id is not an error, although
    // operator[] leaves an empty list behind for an unknown event.
    std::erase(ids, id);
    return Outcome::success(nullptr);
  }
  // A missing payload is emitted as null.
  Json payload = args.contains("payload") ? args["payload"] : Json();
  std::optional<std::string> target;
  if (op == "emit_to") {
    // The target may be an object or a text. Both {"target":{"label":"main"}} and
    // {"target":"main"} give "main". An object without a label is refused as "target".
    const Json* given_target = given(args, "target");
    if (given_target != nullptr && given_target->is_object())
      target = optional_text(*given_target, op, "label", "target.label");
    else target = optional_text(args, op, "target");
    if (!target) refuse_argument(op, "target", "a window label");
  }
  // Emit reaches every window, the caller included. Emit_to reaches only windows whose label
  // matches, and a label that matches none still succeeds.
  for (auto& w : state.windows) {
    if (target && *target != w->label) continue;
    emit_to_window(state, *w, event, payload);
  }
  return Outcome::success(nullptr);
}

// ---- dialogs ----

struct PendingDialog {
  // A copy of the call's responder, kept until the dialog answers. `multiple` decides between an
  // array and a single path.
  CommandResponder respond;
  bool multiple;
};

// Handles the dialog's response signal and answers the call, then frees `pending` and destroys the
// dialog.
void finish_dialog(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  Json value = nullptr;
  // A file chooser that is cancelled or closed leaves the value null.
  if (GTK_IS_FILE_CHOOSER(dialog) && response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* f = files; f != nullptr; f = f->next) {
      char* name = static_cast<char*>(f->data);
      // The chooser's names are in filename encoding; the display name gives the UTF-8 text that
      // JSON needs.
      gchar* utf8 = g_filename_display_name(name);
      paths.push_back(utf8);
      g_free(utf8);
      g_free(name);
    }
    g_slist_free(files);
    // For example, one chosen path with multiple false answers "/a/b.txt", with multiple true
    // ["/a/b.txt"], and no paths at all answers null.
    if (!paths.empty()) value = pending->multiple ? paths : paths[0];
  } else if (!GTK_IS_FILE_CHOOSER(dialog)) {
    // Only the OK or Yes response counts as true. Any other response, such as closing the window,
    // gives false.
    value = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  }
  pending->respond(Outcome::success(value));
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The filters as (name, extensions); read whole before any widget is made.
std::vector<std::pair<std::string, std::vector<std::string>>> read_filters(const Json& options, std::string_view op) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  const Json* filters = given(options, "filters");
  if (filters == nullptr) return out;
  // Every filter is checked here, so a refusal thrown midway leaves no half-built dialog behind.
  if (!filters->is_array()) refuse_argument(op, "options.filters", "an array");
  for (const Json& f : *filters) {
    if (!f.is_object()) refuse_argument(op, "options.filters", "an array of objects");
    auto& [name, extensions] = out.emplace_back();
    // A filter without a name gets an empty name. A filter without extensions is still added, with
    // no patterns.
    name = optional_text(f, op, "name", "options.filters.name").value_or("");
    const Json* exts = given(f, "extensions");
    if (exts == nullptr) continue;
    if (!exts->is_array()) refuse_argument(op, "options.filters.extensions", "an array of strings");
    for (const Json& e : *exts) {
      if (!e.is_string()) refuse_argument(op, "options.filters.extensions", "an array of strings");
      extensions.push_back(e.get<std::string>());
    }
  }
  return out;
}

void add_filters(GtkFileChooser* chooser,
                 const std::vector<std::pair<std::string, std::vector<std::string>>>& filters) {
  for (const auto& [name, extensions] : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const std::string& e : extensions) {
      // For example, "png" becomes "*.png" and then "*.[pP][nN][gG]".
      std::string pattern = "*." + e;
      // Match the extension in any case.
      std::string ci;
      for (char c : pattern) {
        // Only ASCII letters are doubled into a class. Dots, digits and other bytes are copied
        // unchanged.
        if (g_ascii_isalpha(c)) {
          ci += '[';
          ci += g_ascii_tolower(c);
          ci += g_ascii_toupper(c);
          ci += ']';
        } else {
          ci += c;
        }
      }
      gtk_file_filter_add_pattern(filter, ci.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void run_file_dialog(ShellState&, WindowRecord& caller, const CommandResponder& respond, bool save, const Json& args) {
  const std::string_view op = save ? "save" : "open";
  // Every option is read before the dialog widget exists, so a thrown refusal creates nothing.
  const Json& options = optional_object(args, op, "options");
  bool directory = optional_flag(options, op, "directory", "options.directory");
  // Read on both, so that a wrong type is refused alike; only the open dialog picks several.
  bool multiple = optional_flag(options, op, "multiple", "options.multiple") && !save;
  std::string title = optional_text(options, op, "title", "options.title").value_or("");
  std::string default_path = optional_text(options, op, "defaultPath", "options.defaultPath").value_or("");
  auto filters = read_filters(options, op);
  // A save dialog ignores `directory`. Open picks a folder only when `directory` is true.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN);
  // An empty or missing title falls back to a text that matches the action.
  if (title.empty()) title = save ? "Save File" : (directory ? "Select Folder" : "Open File");
  // Accept is the response finish_dialog looks for to collect the chosen paths.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), GTK_WINDOW(caller.window), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, filters);
  if (!default_path.empty()) {
    // For "/home/u/a.txt", the folder "/home/u" is shown. Save fills in the name "a.txt", and open
    // selects the file.
    if (g_path_is_absolute(default_path.c_str())) {
      gchar* folder = g_path_get_dirname(default_path.c_str());
      gchar* base = g_path_get_basename(default_path.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      if (save) gtk_file_chooser_set_current_name(chooser, base);
      else gtk_file_chooser_set_filename(chooser, default_path.c_str());
      g_free(folder);
      g_free(base);
    } else if (save) {
      gtk_file_chooser_set_current_name(chooser, default_path.c_str());
    }
  }
  // `pending` is freed in finish_dialog. The call stays unanswered until the user responds.
  auto* pending = new PendingDialog{respond, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(finish_dialog), pending);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(dialog);
}

void run_message_dialog(WindowRecord& caller, const CommandResponder& respond, const Json& args) {
  // All three arguments are optional. A missing message shows an empty dialog.
  std::string message = optional_text(args, "message", "message").value_or("");
  std::string title = optional_text(args, "message", "title").value_or("");
  std::string kind = optional_text(args, "message", "kind").value_or("");
  // Any kind other than "error" or "warning", or none at all, shows an info dialog.
  GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                        : kind == "warning" ? GTK_MESSAGE_WARNING
                                            : GTK_MESSAGE_INFO;
  // The message goes through "%s", so its text is never read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(caller.window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                             message.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // A message dialog answers a boolean, so `multiple` plays no part here.
  auto* pending = new PendingDialog{respond, false};
  g_signal_connect(dialog, "response", G_CALLBACK(finish_dialog), pending);
  gtk_widget_show(dialog);
}

// ---- opener ----

}  // namespace

namespace {

// Gives the launched program its own environment with the hugetlb tunable removed. For example,
// "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=2" leaves "glibc.malloc.arena_max=2".
GAppLaunchContext* new_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  // The large-page tunable is meant for the web engine's processes only, not for the browser or
  // file manager that the opener starts.
  constexpr std::string_view kName = "glibc.malloc.hugetlb";
  const char* current = g_getenv("GLIBC_TUNABLES");
  if (current == nullptr) return context;
  std::string kept;
  std::string_view tunables = current;
  // Using `<=` also visits the last segment. Empty segments, such as one from "a::b", are dropped.
  for (std::size_t start = 0; start <= tunables.size();) {
    std::size_t end = tunables.find(':', start);
    if (end == std::string_view::npos) end = tunables.size();
    const std::string_view pair = tunables.substr(start, end - start);
    // The name is compared up to the first '='. A segment without '=' is compared whole.
    if (!pair.empty() && pair.substr(0, pair.find('=')) != kName) {
      if (!kept.empty()) kept += ':';
      kept += pair;
    }
    start = end + 1;
  }
  // When only the hugetlb entry was set, the variable is removed rather than passed on empty.
  if (kept.empty()) g_app_launch_context_unsetenv(context, "GLIBC_TUNABLES");
  else g_app_launch_context_setenv(context, "GLIBC_TUNABLES", kept.c_str());
  return context;
}

}  // namespace

// Releases the context after the launch. On failure, GIO fills `error`, which the caller must
// free.
bool launch_default_for_uri(const char* uri, GError** error) {
  GAppLaunchContext* context = new_launch_context();
  const gboolean ok = g_app_info_launch_default_for_uri(uri, context, error);
  g_object_unref(context);
  return ok == TRUE;
}

namespace {

std::optional<Outcome> opener_operation(ShellState& state, std::string_view op, const Json& args) {
  if (op == "open_url") {
    std::string url = required_text(args, op, "url");
    // The URL must pass the authority's check before anything is launched. A refusal answers with
    // its text.
    auto allowed = check_opener_url(*state.context.authority, url);
    if (!allowed) return Outcome::failure(allowed.error());
    GError* error = nullptr;
    if (!launch_default_for_uri(url.c_str(), &error)) {
      // The message is copied before the error is freed.
      std::string text = error ? error->message : "failed to open url";
      if (error) g_error_free(error);
      return Outcome::failure(text);
    }
    return Outcome::success(nullptr);
  }
  if (op == "reveal_item_in_dir") {
    std::vector<std::string> paths;
    // `paths` and `path` may both be given. The single path is appended after the list.
    if (const Json* many = given(args, "paths")) {
      if (!many->is_array()) refuse_argument(op, "paths", "an array of strings");
      for (const Json& p : *many) {
        if (!p.is_string()) refuse_argument(op, "paths", "an array of strings");
        paths.push_back(p.get<std::string>());
      }
    }
    if (std::optional<std::string> one = optional_text(args, op, "path")) paths.push_back(*one);
    // Having neither key is answered as a failure rather than thrown.
    if (paths.empty()) return Outcome::failure("invalid args `paths` for command `reveal_item_in_dir`");
    for (const std::string& path : paths) {
      // Paths are handled in order. For ["/a/x", "/missing"], the folder "/a" opens before the
      // second path fails.
      if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return Outcome::failure("path does not exist: " + path);
      gchar* folder = g_path_get_dirname(path.c_str());
      // Only the containing folder is opened. A relative path gives no URI, so the answer is
      // "failed to reveal item".
      gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
      GError* error = nullptr;
      const bool ok = uri && launch_default_for_uri(uri, &error);
      g_free(uri);
      g_free(folder);
      if (!ok) {
        std::string text = error ? error->message : "failed to reveal item";
        if (error) g_error_free(error);
        return Outcome::failure(text);
      }
    }
    return Outcome::success(nullptr);
  }
  return std::nullopt;
}

}  // namespace

// Returns the refusal text, or nothing when the call may proceed. With an authority, its decision
// is final; without one, only local pages may call.
std::optional<std::string> refuse_page_call(ShellState& state, WindowRecord& caller, const std::string& cmd) {
  CallSource source;
  source.local = is_local_page(caller);
  source.url = caller.document_uri;
  source.window_label = caller.label;
  source.webview_label = caller.label;
  if (state.context.authority) return state.context.authority->authorize(source, cmd);
  if (!source.local) return "Command " + cmd + " not allowed: the page is not served by this program";
  return std::nullopt;
}

void handle_page_call(ShellState& state, WindowRecord& caller, const std::string& cmd, const Json& args,
                      const CommandResponder& respond) {
  std::string_view name = cmd;
  // "shell:secret|" is 13 characters long, so the rest is the secret operation's name. Only local
  // pages reach it.
  if (name.starts_with("shell:secret|")) {
    if (!is_local_page(caller)) {
      respond(Outcome::failure("Command " + cmd + " not allowed"));
      return;
    }
    run_secret_operation(state, caller, respond, name.substr(13), args);
    return;
  }
  if (name.starts_with("plugin:")) {
    // "plugin:window|show" gives group "window" and op "show". Without '|', op is empty and ends
    // as unsupported.
    std::string_view rest = name.substr(7);
    std::size_t bar = rest.find('|');
    std::string_view group = rest.substr(0, bar);
    std::string_view op = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    std::optional<Outcome> outcome;
    // Hide is taken out first because it answers later, once the window is off the screen.
    if (group == "window" && op == "hide") {
      run_window_hide(state, caller, respond, args);
      return;
    }
    if (group == "window") outcome = window_operation(state, caller, op, args);
    else if (group == "event") outcome = event_operation(state, caller, op, args);
    else if (group == "opener") outcome = opener_operation(state, op, args);
    else if (group == "dialog" && (op == "save" || op == "open")) {
      run_file_dialog(state, caller, respond, op == "save", args);
      return;
    } else if (group == "dialog" && op == "message") {
      run_message_dialog(caller, respond, args);
      return;
    }
    // An unknown group, or a group that answered nothing, becomes "not supported by this shell".
    respond(outcome ? *outcome : Outcome::failure("Command " + cmd + " is not supported by this shell"));
    return;
  }
  bool known = false;
  // The handler returns whether it knows the command. A known command answers through `respond`,
  // now or later.
  if (state.builder.command_handler) {
    App app(state.self.lock());
    known = state.builder.command_handler(app, name, args, respond);
  }
  // Without a handler, or when the handler does not know the command, the call is answered "not
  // found".
  if (!known) respond(Outcome::failure("Command " + cmd + " not found"));
}

}  // namespace webshell
