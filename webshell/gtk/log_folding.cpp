// The program's log writer: GLib's own, with runs of an identical message folded into the message
// and a count, printed when the run ends (another message, or a second without a repeat).
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "webshell/gtk/state.hpp"
#include "webshell/repeat_folder.hpp"

namespace webshell {

namespace {

// Shared by the writer, the one-second timer and the exit hook, all under lock; timer holds the
// GLib source id and is 0 when none is scheduled, and last_repeat is in monotonic microseconds.
struct Folding {
  std::mutex lock;
  RepeatFolder folder;
  gint64 last_repeat = 0;
  guint timer = 0;
};

Folding& folding() {
  static Folding* state = new Folding();  // never destroyed: messages may come during exit
  return *state;
}

void print_count(const std::optional<std::string>& count) {
  if (count) std::fprintf(stderr, "%s\n", count->c_str());
}

// Runs every second while a run is open, and keeps running while the last repeat is under a second
// old; otherwise it prints the count, clears timer and removes itself.
gboolean flush_quiet_run(gpointer) {
  Folding& state = folding();
  std::lock_guard guard(state.lock);
  if (state.folder.pending() && g_get_monotonic_time() - state.last_repeat < G_USEC_PER_SEC) return G_SOURCE_CONTINUE;
  print_count(state.folder.flush());
  state.timer = 0;
  return G_SOURCE_REMOVE;
}

// Only fields with a negative length, meaning NUL-terminated text, are matched; binary fields are
// skipped.
const char* field(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, key) == 0 && fields[i].length < 0) return static_cast<const char*>(fields[i].value);
  }
  return nullptr;
}

GLogWriterOutput write_folded(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  const char* domain = field(fields, count, "GLIB_DOMAIN");
  // Fatal messages and those the default writer would drop bypass folding, so they never start or
  // end a run.
  if ((level & G_LOG_FLAG_FATAL) != 0 || g_log_writer_default_would_drop(level, domain)) {
    return g_log_writer_default(level, fields, count, data);
  }
  const char* message = field(fields, count, "MESSAGE");
  // The key joins domain, level and text with 0x1f, so the same text at another level or domain
  // starts a new run.
  const std::string line = std::string(domain ? domain : "") + '\x1f' + std::to_string(level & G_LOG_LEVEL_MASK) +
                           '\x1f' + (message ? message : "");
  Folding& state = folding();
  std::unique_lock guard(state.lock);
  bool print = true;
  print_count(state.folder.take(line, print));
  if (!print) {
    state.last_repeat = g_get_monotonic_time();
    // A timer is added only when none is pending; it fires on the default main context, so a quiet
    // run is flushed only while the main loop runs.
    if (state.timer == 0) state.timer = g_timeout_add_seconds(1, flush_quiet_run, nullptr);
    return G_LOG_WRITER_HANDLED;
  }
  // The lock is released before the default writer prints, so the write itself is not held under
  // it.
  guard.unlock();
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

// call_once installs the writer once however often this is called; the atexit hook prints the
// count of a run still open when the program exits.
void fold_repeated_log_messages() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_writer_func(write_folded, nullptr, nullptr);
    std::atexit([] {
      Folding& state = folding();
      std::lock_guard guard(state.lock);
      print_count(state.folder.flush());
    });
  });
}

}  // namespace webshell
