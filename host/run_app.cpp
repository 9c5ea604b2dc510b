// The run step: the shell's services in a fixed order, the configuration built on a start-up
// thread with a large stack, then the message loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "commands/dispatch.hpp"
#include "host/host.hpp"
#include "platform/system_error.hpp"

namespace lumarello {

// Writes exactly line.size() bytes, so the view need not end in a NUL.
void print_error_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

namespace {

// Shared by the caller and the start-up thread; the caller reads it only after joining, and result
// stays empty when the builder throws.
struct StartupJob {
  EmbeddedPageFiles files;
  const ContextBuilder* builder;
  std::optional<AppContext> result;
};

// Every exception is caught so that none leaves the thread; the failure reaches the caller as an
// empty result.
void* startup_thread_body(void* data) {
  auto* job = static_cast<StartupJob*>(data);
  pthread_setname_np(pthread_self(), std::string(CONTEXT_THREAD_NAME).c_str());
  try {
    job->result = (*job->builder)(std::move(job->files));
  } catch (const std::exception& error) {
    print_error_line("thread '" + std::string(CONTEXT_THREAD_NAME) + "' panicked: " + error.what());
  } catch (...) {
    print_error_line("thread '" + std::string(CONTEXT_THREAD_NAME) + "' panicked");
  }
  return nullptr;
}

}  // namespace

// rc holds the first failing step, either the stack-size call or thread creation, and both lead to
// exit status 101.
AppContext build_context_on_thread(EmbeddedPageFiles files, const ContextBuilder& builder) {
  StartupJob job{std::move(files), &builder, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attributes, startup_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    print_error_line("unable to create thread with 8MiB stack: " + platform::system_error_text(rc));
    std::exit(101);
  }
  // job lives on this stack, so the thread must finish before job is read or this function
  // returns.
  pthread_join(thread, nullptr);
  // Empty only when the builder threw, and the thread has already printed why.
  if (!job.result) {
    print_error_line("Lumarello: failed to create the application configuration");
    std::exit(101);
  }
  return std::move(*job.result);
}

void run_app() {
  auto builder = webshell::new_shell_builder();
  builder.add_dialog_service().add_clipboard_service().add_file_access_service().add_opener_service(
      webshell::OpenerOptions{.open_js_links_on_click = true});
  // This handler only filters reported chords; register_print_screen registers PrintScreen itself
  // during setup.
  auto shortcuts = webshell::new_shortcut_service_with_handler(
      {}, [own = PRINT_SCREEN_SHORTCUT](webshell::App& app, const KeyChord& chord, webshell::ShortcutState state) {
        handle_global_shortcut(own, app, chord, state);
      });
  builder.add_shortcut_service(std::move(shortcuts));
  builder.set_setup(setup_app);
  builder.set_command_handler(commands::dispatch_page_command);

  // The context is built before the shell, because builder.build takes it by move.
  AppContext context = build_context_on_thread(EmbeddedPageFiles::compiled_in());
  auto shell = builder.build(std::move(context));
  if (!shell) {
    print_error_line("error while running Lumarello: " + shell.error());
    std::exit(101);
  }
  shell.value().run_event_loop();
}

// run_app is [[noreturn]], so no value is ever returned here.
int app_main() { run_app(); }

}  // namespace lumarello
