// Page calls: the permission check, the shell operations behind the "plugin:" keys the page uses,
// and hand-off of everything else to the program's command handler.
#include "webshell/gtk/state.hpp"
#include "webshell/opener_scope.hpp"

namespace webshell {

namespace {

using Outcome = CommandOutcome;

std::string text_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  return (it != args.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// ---- window ----

std::optional<Outcome> window_operation(ShellState& state, WindowRecord& caller, std::string_view op,
                                        const Json& args) {
  // The page acts on its own window only.
  std::string label = text_arg(args, "label");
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
    auto it = args.find("value");
    if (it == args.end() || !it->is_boolean()) return Outcome::failure("invalid args `value` for command `set_always_on_top`");
    result = window.set_always_on_top(it->get<bool>());
  } else if (op == "is_visible") {
    return Outcome::success(window.is_visible());
  } else {
    return std::nullopt;
  }
  if (!result) return Outcome::failure(result.error());
  return Outcome::success(nullptr);
}

// ---- events ----

std::optional<Outcome> event_operation(ShellState& state, WindowRecord& caller, std::string_view op, const Json& args) {
  std::string event = text_arg(args, "event");
  if (op == "listen" || op == "unlisten" || op == "emit" || op == "emit_to") {
    if (!is_valid_event_name(event)) return Outcome::failure("invalid event name: " + event);
  }
  if (op == "listen") {
    auto it = args.find("handler");
    if (it == args.end() || !it->is_number_unsigned()) return Outcome::failure("invalid args `handler` for command `listen`");
    std::uint64_t id = it->get<std::uint64_t>();
    caller.subscriptions[event].push_back(id);
    return Outcome::success(id);
  }
  if (op == "unlisten") {
    auto it = args.find("eventId");
    if (it == args.end() || !it->is_number_unsigned()) return Outcome::failure("invalid args `eventId` for command `unlisten`");
    auto& ids = caller.subscriptions[event];
    std::erase(ids, it->get<std::uint64_t>());
    return Outcome::success(nullptr);
  }
  if (op == "emit" || op == "emit_to") {
    Json payload = args.contains("payload") ? args["payload"] : Json();
    for (auto& w : state.windows) {
      if (op == "emit_to") {
        auto target = args.find("target");
        std::string label;
        if (target != args.end() && target->is_string()) label = target->get<std::string>();
        else if (target != args.end() && target->is_object()) label = text_arg(*target, "label");
        if (label != w->label) continue;
      }
      emit_to_window(state, *w, event, payload);
    }
    return Outcome::success(nullptr);
  }
  return std::nullopt;
}

// ---- dialogs ----

struct PendingDialog {
  CommandResponder respond;
  bool multiple;
};

void finish_dialog(GtkDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  Json value = nullptr;
  if (GTK_IS_FILE_CHOOSER(dialog) && response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json paths = Json::array();
    for (GSList* f = files; f != nullptr; f = f->next) {
      char* name = static_cast<char*>(f->data);
      gchar* utf8 = g_filename_display_name(name);
      paths.push_back(utf8);
      g_free(utf8);
      g_free(name);
    }
    g_slist_free(files);
    if (!paths.empty()) value = pending->multiple ? paths : paths[0];
  } else if (!GTK_IS_FILE_CHOOSER(dialog)) {
    value = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  }
  pending->respond(Outcome::success(value));
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const Json& f : *filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(f, "name").c_str());
    auto exts = f.find("extensions");
    if (exts != f.end() && exts->is_array()) {
      for (const Json& e : *exts) {
        if (!e.is_string()) continue;
        std::string pattern = "*." + e.get<std::string>();
        // Match the extension in any case.
        std::string ci;
        for (char c : pattern) {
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
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void run_file_dialog(ShellState&, WindowRecord& caller, const CommandResponder& respond, bool save, const Json& args) {
  Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  bool directory = options.value("directory", false);
  bool multiple = !save && options.value("multiple", false);
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  std::string title = text_arg(options, "title");
  if (title.empty()) title = save ? "Save File" : (directory ? "Select Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), GTK_WINDOW(caller.window), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);
  std::string default_path = text_arg(options, "defaultPath");
  if (!default_path.empty()) {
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
  auto* pending = new PendingDialog{respond, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(finish_dialog), pending);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(dialog);
}

void run_message_dialog(WindowRecord& caller, const CommandResponder& respond, const Json& args) {
  std::string message = text_arg(args, "message");
  std::string title = text_arg(args, "title");
  std::string kind = text_arg(args, "kind");
  GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(caller.window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                             message.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* pending = new PendingDialog{respond, false};
  g_signal_connect(dialog, "response", G_CALLBACK(finish_dialog), pending);
  gtk_widget_show(dialog);
}

// ---- opener ----

std::optional<Outcome> opener_operation(ShellState& state, std::string_view op, const Json& args) {
  if (op == "open_url") {
    std::string url = text_arg(args, "url");
    auto allowed = check_opener_url(*state.context.authority, url);
    if (!allowed) return Outcome::failure(allowed.error());
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string text = error ? error->message : "failed to open url";
      if (error) g_error_free(error);
      return Outcome::failure(text);
    }
    return Outcome::success(nullptr);
  }
  if (op == "reveal_item_in_dir") {
    std::vector<std::string> paths;
    if (args.contains("paths") && args["paths"].is_array()) {
      for (const Json& p : args["paths"])
        if (p.is_string()) paths.push_back(p.get<std::string>());
    }
    std::string one = text_arg(args, "path");
    if (!one.empty()) paths.push_back(one);
    if (paths.empty()) return Outcome::failure("invalid args `paths` for command `reveal_item_in_dir`");
    for (const std::string& path : paths) {
      if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return Outcome::failure("path does not exist: " + path);
      gchar* folder = g_path_get_dirname(path.c_str());
      gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
      GError* error = nullptr;
      gboolean ok = uri && g_app_info_launch_default_for_uri(uri, nullptr, &error);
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
  if (name.starts_with("shell:secret|")) {
    if (!is_local_page(caller)) {
      respond(Outcome::failure("Command " + cmd + " not allowed"));
      return;
    }
    run_secret_operation(state, caller, respond, name.substr(13), args);
    return;
  }
  if (name.starts_with("plugin:")) {
    std::string_view rest = name.substr(7);
    std::size_t bar = rest.find('|');
    std::string_view group = rest.substr(0, bar);
    std::string_view op = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    std::optional<Outcome> outcome;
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
    respond(outcome ? *outcome : Outcome::failure("Command " + cmd + " is not supported by this shell"));
    return;
  }
  bool known = false;
  if (state.builder.command_handler) {
    App app(state.self.lock());
    known = state.builder.command_handler(app, name, args, respond);
  }
  if (!known) respond(Outcome::failure("Command " + cmd + " not found"));
}

}  // namespace webshell
