// The shell's page calls with a command handler that answers later, in the real shell and web
// engine on a private X server: later calls wait their turn, a second answer is dropped, and a
// view that goes away before the answer does not crash it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/host.hpp"
#include "webshell/gtk/state.hpp"

namespace lumarello {
namespace {

using webshell::App;
using webshell::CommandOutcome;
using webshell::CommandResponder;
using webshell::Json;

class PrivateX {
 public:
  PrivateX() {
    // Test processes run side by side: each starts looking at a number of its own.
    const int first = 140 + static_cast<int>(getpid() % 80);
    for (int n = first; n < first + 40 && pid_ <= 0; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
        _exit(127);
      }
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~PrivateX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What the page posts and how the test ends, run in the program's window once its page is up.
struct Script {
  std::string calls;                                  // a script whose result is the replies as JSON
  std::function<void(webshell::ShellState&)> before;  // runs after the calls are posted
};

std::vector<std::string> calls_seen;
std::vector<CommandResponder> open_answers;

bool handler(App&, std::string_view name, const Json& args, CommandResponder respond) {
  if (name == "later") {
    calls_seen.push_back("later");
    open_answers.push_back(std::move(respond));
    g_timeout_add(
        300,
        [](gpointer) -> gboolean {
          calls_seen.push_back("later answered");
          for (auto& answer : open_answers) answer(CommandOutcome::success("L"));
          open_answers.clear();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return true;
  }
  if (name == "now") {
    calls_seen.push_back("now " + args.at("n").dump());
    respond(CommandOutcome::success(args.at("n")));
    return true;
  }
  if (name == "twice") {
    respond(CommandOutcome::success(1));
    respond(CommandOutcome::success(2));
    return true;
  }
  return false;
}

// Runs the shell in this (child) process with the script, then ends the process: 0 when the
// replies and the order of the calls are as expected, 1 otherwise.
[[noreturn]] void run_shell(const std::string& display, const std::string& folder, Script script,
                            std::string expected_replies, std::vector<std::string> expected_calls) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  auto builder = webshell::new_shell_builder();
  builder.set_command_handler(handler);
  struct Run {
    Script script;
    std::string expected_replies;
    std::vector<std::string> expected_calls;
    bool posted = false;
  };
  static Run run{std::move(script), std::move(expected_replies), std::move(expected_calls)};
  builder.set_setup([](App& app) {
    static std::shared_ptr<webshell::ShellState> state = app.state();
    g_timeout_add(
        100,
        [](gpointer) -> gboolean {
          webshell::WindowRecord* window = state->find_window("main");
          if (window == nullptr || window->webview == nullptr) return G_SOURCE_REMOVE;
          if (!run.posted) {
            if (webkit_web_view_is_loading(window->webview) || !webshell::is_local_page(*window))
              return G_SOURCE_CONTINUE;
            run.posted = true;
            std::string source = "window.__replies = null; (async () => { " + run.script.calls +
                                 " })().then((r) => { window.__replies = JSON.stringify(r); });";
            webkit_web_view_evaluate_javascript(window->webview, source.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
            if (run.script.before) run.script.before(*state);
            return G_SOURCE_CONTINUE;
          }
          webkit_web_view_evaluate_javascript(
              window->webview, "window.__replies", -1, nullptr, nullptr, nullptr,
              [](GObject* view, GAsyncResult* result, gpointer) {
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                if (value == nullptr || !jsc_value_is_string(value)) return;
                char* text = jsc_value_to_string(value);
                // Replies are compared as values: the order of an answer's members is the engine's.
                const Json got = Json::parse(text, nullptr, false);
                const bool ok = got == Json::parse(run.expected_replies) && calls_seen == run.expected_calls;
                if (!ok) {
                  std::fprintf(stderr, "replies %s\ncalls:", text);
                  for (auto& c : calls_seen) std::fprintf(stderr, " [%s]", c.c_str());
                  std::fprintf(stderr, "\n");
                }
                std::fflush(stderr);
                std::_Exit(ok ? 0 : 1);
              },
              nullptr);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    return true;
  });
  auto shell = builder.build(build_context_on_thread(EmbeddedPageFiles::compiled_in()));
  if (!shell) std::_Exit(2);
  shell.value().run_event_loop();
}

constexpr const char* kPost =
    "const post = (cmd, args) => webkit.messageHandlers.lumarello.postMessage({ cmd, args });";

class PageCalls : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarello-page-calls-XXXXXX";
    folder_ = mkdtemp(pattern);
    ASSERT_FALSE(x_.display().empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  PrivateX x_;
  std::string folder_;
};

TEST_F(PageCalls, LaterCallsWaitForAnOpenCommandAndAreHandledInOrder) {
  const std::string calls = std::string(kPost) +
                            "return await Promise.all([post('later', {}), post('now', { n: 1 }), post('now', { n: 2 }),"
                            " post('twice', {}), post('missing', {})]);";
  const std::string replies =
      R"([{"ok":true,"value":"L"},{"ok":true,"value":1},{"ok":true,"value":2},{"ok":true,"value":1},)"
      R"({"ok":false,"error":"Command missing not found"}])";
  EXPECT_EXIT(
      run_shell(x_.display(), folder_, {calls, nullptr}, replies, {"later", "later answered", "now 1", "now 2"}),
      testing::ExitedWithCode(0), "");
}

TEST_F(PageCalls, AViewGoneBeforeTheAnswerDoesNotStopTheShell) {
  // The view is destroyed while "later" is open; its answer then finds no page, and the shell
  // goes on to end the test itself.
  Script script{std::string(kPost) + "return await post('later', {});", [](webshell::ShellState& state) {
                  g_timeout_add(
                      50,
                      [](gpointer data) -> gboolean {
                        auto* shell = static_cast<webshell::ShellState*>(data);
                        webshell::WindowRecord* window = shell->find_window("main");
                        if (window->webview != nullptr && calls_seen == std::vector<std::string>{"later"}) {
                          gtk_widget_destroy(window->window);
                          window->window = nullptr;
                          window->webview = nullptr;
                        }
                        // The answer has gone out (or found no page) by the loop's next turn.
                        if (window->webview == nullptr && calls_seen.size() == 2 && open_answers.empty()) {
                          g_idle_add([](gpointer) -> gboolean { std::_Exit(0); }, nullptr);
                          return G_SOURCE_REMOVE;
                        }
                        return G_SOURCE_CONTINUE;
                      },
                      &state);
                }};
  EXPECT_EXIT(run_shell(x_.display(), folder_, script, "", {}), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumarello
