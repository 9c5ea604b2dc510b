/*
 * Checks, decodes and, when it was made for this request, deletes the picture file a screenshot
 * portal names, all on a GLib worker thread. read_portal_picture puts its inputs into a heap
 * PictureJob that a GTask owns. On the worker, run_job fills the job's result through
 * read_checked, which opens and inspects the file and then has decode feed it to a pixbuf loader
 * and pass the picture to `use`. job_done then hands that result to `done` in the main context
 * that was current when the task was made.
 */
#include "platform/linux/portal_picture.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/linux/file_descriptor.hpp"
#include "platform/system_error.hpp"

namespace lumarello::platform {

namespace {

CaptureFailure failed(std::string reason) { return {CaptureFailure::Step::CaptureDisplay, std::move(reason)}; }

struct PictureJob {
  std::string path;
  PictureBounds bounds;
  timespec sent;
  std::function<FirstDisplayCapture(GdkPixbuf*)> use;
  std::function<void(FirstDisplayCapture)> done;
  // Empty until run_job sets it; job_done reads it only after the worker has returned.
  std::optional<FirstDisplayCapture> result;
};

// Seconds decide unless they are equal, then nanoseconds decide; equal stamps count, so {10 s, 5
// ns} is at or after {10 s, 5 ns}, while {9 s, 999999999 ns} is not at or after {10 s, 0 ns}.
bool at_or_after(const statx_timestamp& stamp, const timespec& moment) {
  if (stamp.tv_sec != moment.tv_sec) return stamp.tv_sec > moment.tv_sec;
  return static_cast<long>(stamp.tv_nsec) >= moment.tv_nsec;
}

// Made for this request: born (or, where the file system keeps no birth time, last changed) at
// or after the request went out. A picture of the user's that the portal merely names is older.
bool made_since(int fd, const timespec& sent) {
  struct statx times {};
  // If the times cannot be read, the file counts as not made for this request and is kept.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_CTIME, &times) != 0) return false;
  if ((times.stx_mask & STATX_BTIME) != 0) return at_or_after(times.stx_btime, sent);
  return (times.stx_mask & STATX_CTIME) != 0 && at_or_after(times.stx_ctime, sent);
}

// Only the file that was read goes: the name must still lead to it, not to one put there since.
void remove_if_same(const std::string& path, const struct stat& read) {
  struct stat now {};
  // lstat, not stat: a link put in the file's place is not followed, and then nothing is removed.
  if (lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return;
  if (now.st_dev == read.st_dev && now.st_ino == read.st_ino) unlink(path.c_str());
}

struct Measured {
  PictureBounds bounds;
  int width = -1;
  int height = -1;
  bool too_large = false;
};

// The loader reports the size from the header before it makes room for the pixels; a size of
// nothing makes it stop there, as gdk-pixbuf does when it only reads a file's size.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* measured = static_cast<Measured*>(data);
  measured->width = width;
  measured->height = height;
  measured->too_large = width > measured->bounds.width || height > measured->bounds.height;
  if (measured->too_large) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::string size_text(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

FirstDisplayCapture decode(const PictureJob& job, int fd) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Measured measured{job.bounds};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &measured);
  GError* error = nullptr;
  // The file is fed in 64 KiB pieces; the loop ends at end of file, on a failed write, or once the
  // header shows too large a picture.
  guchar chunk[64 * 1024];
  bool fed = true;
  while (fed && !measured.too_large) {
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int code = errno;
      gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
      return failed("the desktop's picture could not be read: " + system_error_text(code));
    }
    if (count == 0) break;
    fed = gdk_pixbuf_loader_write(loader, chunk, static_cast<gsize>(count), &error) != FALSE;
  }
  // After a failed write `error` is already set, and a set GError may not be passed in again, so
  // close then reports into nothing.
  const bool closed = gdk_pixbuf_loader_close(loader, fed ? &error : nullptr) != FALSE;
  // The loader owns this picture, so `use` runs before the loader is released below.
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
  FirstDisplayCapture result = CaptureFailure{};
  // A load stopped for its size may also fail to close, so this reason is checked first.
  if (measured.too_large) {
    result = failed("the desktop's picture (" + size_text(measured.width, measured.height) +
                    ") is larger than the screen it was asked for (" + size_text(job.bounds.width, job.bounds.height) +
                    ")");
  } else if (!closed || picture == nullptr) {
    result = failed(std::string("the desktop's picture could not be read: ") +
                    (error != nullptr ? error->message : "it holds no picture"));
  } else {
    result = job.use(picture);
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(loader);
  return result;
}

FirstDisplayCapture read_checked(const PictureJob& job) {
  // Without O_NONBLOCK a pipe would hold the open until a writer comes; without O_NOFOLLOW a
  // link would lead anywhere.
  FileDescriptor file(open(job.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    const int code = errno;
    if (code == ELOOP) return failed("the desktop's picture is a link, which is not followed: " + job.path);
    return failed("the desktop's picture could not be opened: " + system_error_text(code));
  }
  struct stat status {};
  // The checks use the opened descriptor, so they describe the very file that is read, wherever
  // the name leads later.
  if (fstat(file.get(), &status) != 0)
    return failed("the desktop's picture could not be read: " + system_error_text(errno));
  if (!S_ISREG(status.st_mode)) return failed("the desktop's picture is not a regular file: " + job.path);
  if (status.st_uid != geteuid()) return failed("the desktop's picture belongs to another user: " + job.path);
  const bool ours = made_since(file.get(), job.sent);
  FirstDisplayCapture result = decode(job, file.get());
  // Removal follows reading whether or not decoding succeeded, and only for a file stamped since
  // the request.
  if (ours) remove_if_same(job.path, status);
  return result;
}

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<PictureJob*>(data);
  job->result = read_checked(*job);
  g_task_return_boolean(task, TRUE);
}

void job_done(GObject*, GAsyncResult* result, gpointer) {
  // The job stays owned by the task; its destroy function deletes the job once the task goes.
  auto* job = static_cast<PictureJob*>(g_task_get_task_data(G_TASK(result)));
  auto done = std::move(job->done);
  done(std::move(*job->result));
}

}  // namespace

timespec file_clock_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

void read_portal_picture(std::string path, PictureBounds bounds, timespec sent,
                         std::function<FirstDisplayCapture(GdkPixbuf*)> use,
                         std::function<void(FirstDisplayCapture)> done) {
  auto* job = new PictureJob{std::move(path), bounds, sent, std::move(use), std::move(done), std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr, job_done, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<PictureJob*>(data); });
  g_task_run_in_thread(task, run_job);
  // Only this reference is dropped; GLib keeps the running task alive until it has completed.
  g_object_unref(task);
}

}  // namespace lumarello::platform
