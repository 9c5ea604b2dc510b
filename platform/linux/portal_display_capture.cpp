// Capture through org.freedesktop.portal.Screenshot. The answer comes on a request object whose
// path is known before the call, so its Response is subscribed first and cannot slip past.
// The picture spans the whole desktop; the first monitor GDK lists is cut out of it.
#include "platform/linux/portal_display_capture.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/portal_picture.hpp"
#include "webshell/gtk/portal_request.hpp"

namespace lumarello::platform {

namespace {

// GNOME asks its user before the first screenshot ("Allow Applications to Take Screenshots?"), and
// its portal (xdg-desktop-portal 1.16) waits for that dialog as long as the bus lets a call run,
// 25 s; then it stops waiting and sends no answer at all, and a Close of the request is not served
// before that either. The program's own limit therefore lies past the portal's: a user who answers
// within the portal's time is heard, and a portal that has given up still ends in a status.
constexpr guint kAnswerSeconds = 30;
// The request asks for no dialog, so a user can cancel only a dialog the desktop shows anyway
// (a permission question), which nobody reads and dismisses this fast. A "cancelled" sooner than
// this is the desktop giving up by itself: KDE Plasma's portal answers so at once when it cannot
// write its file, as when the Pictures folder is missing.
constexpr gint64 kFastestUserCancelMicroseconds = 2 * G_USEC_PER_SEC;
// However large the desktop, no picture beyond this many pixels a side is decoded.
constexpr int kLargestSide = 16384;

CaptureFailure failed(std::string reason) { return {CaptureFailure::Step::CaptureDisplay, std::move(reason)}; }

struct PendingCapture {
  std::function<void(FirstDisplayCapture)> done;
  std::shared_ptr<webshell::portal::Request> request;
  guint timer = 0;
  timespec sent{};      // on the clock files are stamped with
  gint64 asked_at = 0;  // monotonic
};

using CaptureRef = std::shared_ptr<PendingCapture>;

// The timer holds its own reference, dropped when GLib lets go of it.
gpointer hold(const CaptureRef& capture) { return new CaptureRef(capture); }
void let_go(gpointer data) { delete static_cast<CaptureRef*>(data); }

// Ends the capture once: whatever else was still waiting is dropped.
void finish(const CaptureRef& capture, FirstDisplayCapture result) {
  if (!capture->done) return;
  if (capture->timer != 0) g_source_remove(capture->timer);
  capture->timer = 0;
  if (capture->request) capture->request->abandon();
  auto done = std::move(capture->done);
  capture->done = nullptr;
  done(std::move(result));
}

struct MonitorPlace {
  int x, y, width, height;  // physical pixels, from the desktop's top-left corner
};

// The first monitor GDK lists, in the picture's pixels: its logical place and size times its
// scale, measured from the top-left corner of all monitors together.
std::optional<MonitorPlace> first_monitor_place() {
  GdkDisplay* display = gdk_display_get_default();
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  if (count <= 0) return std::nullopt;
  int left = INT_MAX;
  int top = INT_MAX;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    left = std::min(left, area.x);
    top = std::min(top, area.y);
  }
  GdkMonitor* first = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_geometry(first, &area);
  const int scale = gdk_monitor_get_scale_factor(first);
  return MonitorPlace{(area.x - left) * scale, (area.y - top) * scale, area.width * scale, area.height * scale};
}

// The largest picture the desktop can answer with: all monitors together, at the largest scale,
// and never beyond the fixed bound.
PictureBounds desktop_bounds() {
  GdkDisplay* display = gdk_display_get_default();
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN, scale = 1;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    left = std::min(left, area.x);
    top = std::min(top, area.y);
    right = std::max(right, area.x + area.width);
    bottom = std::max(bottom, area.y + area.height);
    scale = std::max(scale, gdk_monitor_get_scale_factor(monitor));
  }
  // Without a monitor nothing is cut out of the picture anyway; that is told after reading.
  if (count <= 0) return {kLargestSide, kLargestSide};
  return {std::min((right - left) * scale, kLargestSide), std::min((bottom - top) * scale, kLargestSide)};
}

FirstDisplayCapture cut_first_monitor(GdkPixbuf* picture, const std::optional<MonitorPlace>& place) {
  if (!place) return CaptureFailure{CaptureFailure::Step::NoDisplays, {}};
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  if (place->width <= 0 || place->height <= 0 || place->x < 0 || place->y < 0 || place->x + place->width > width ||
      place->y + place->height > height) {
    return failed("the desktop's picture (" + std::to_string(width) + " x " + std::to_string(height) +
                  ") does not hold the first monitor (" + std::to_string(place->width) + " x " +
                  std::to_string(place->height) + " at " + std::to_string(place->x) + ", " + std::to_string(place->y) +
                  ")");
  }
  if (gdk_pixbuf_get_colorspace(picture) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(picture) != 8) {
    return failed("the desktop's picture is not in 8-bit RGB");
  }
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const bool alpha = gdk_pixbuf_get_has_alpha(picture) != FALSE;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(picture));
  const guint8* from = gdk_pixbuf_read_pixels(picture);

  const auto out_width = static_cast<std::uint32_t>(place->width);
  const auto out_height = static_cast<std::uint32_t>(place->height);
  const std::size_t size = std::size_t{out_width} * out_height * 4;
  std::optional<PixelBuffer> buffer = PixelBuffer::allocate(size);
  if (!buffer) return failed("no memory for the desktop's picture");
  std::uint8_t* pixels = buffer->data();
  for (std::uint32_t row = 0; row < out_height; ++row) {
    const guint8* in = from + (static_cast<std::size_t>(place->y) + row) * stride +
                       static_cast<std::size_t>(place->x) * static_cast<std::size_t>(channels);
    std::uint8_t* out = pixels + std::size_t{row} * out_width * 4;
    for (std::uint32_t column = 0; column < out_width; ++column, in += channels, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      // A picture without alpha shows the screen as seen: opaque.
      out[3] = alpha ? in[3] : 0xFF;
    }
  }
  return CapturedImage{out_width, out_height, std::move(*buffer)};
}

// The picture is read on a worker thread; what it needs of GDK is taken here first.
void read_picture(const CaptureRef& capture, const char* uri) {
  gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
  if (file == nullptr) return finish(capture, failed(std::string("the desktop's picture is not a local file: ") + uri));
  const std::string path(file);
  g_free(file);
  read_portal_picture(
      path, desktop_bounds(), capture->sent,
      [place = first_monitor_place()](GdkPixbuf* picture) { return cut_first_monitor(picture, place); },
      [capture](FirstDisplayCapture result) { finish(capture, std::move(result)); });
}

bool on_kde_plasma() {
  const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
  gchar** names = g_strsplit(desktops != nullptr ? desktops : "", ":", -1);
  const bool kde = g_strv_contains(names, "KDE");
  g_strfreev(names);
  return kde;
}

std::string cancelled_text(const PendingCapture& capture) {
  if (g_get_monotonic_time() - capture.asked_at >= kFastestUserCancelMicroseconds) {
    return "the screenshot request was cancelled";
  }
  std::string text = "the desktop could not take the screenshot";
  if (on_kde_plasma()) text += " (a missing Pictures folder is a known cause on KDE Plasma)";
  return text;
}

void answered(const CaptureRef& capture, const webshell::portal::Answer& answer) {
  if (answer.error != nullptr)
    return finish(capture, failed(webshell::portal::call_failure(answer.error, "screenshots")));
  if (answer.code == 1) return finish(capture, failed(cancelled_text(*capture)));
  if (answer.code != 0) return finish(capture, failed("the desktop refused the screenshot request"));
  const gchar* uri = nullptr;
  if (g_variant_lookup(answer.results, "uri", "&s", &uri) == FALSE || *uri == '\0') {
    return finish(capture, failed("the desktop answered without a picture"));
  }
  // Answered: the wait for the desktop is over; the reading that is left is the program's own.
  if (capture->timer != 0) g_source_remove(capture->timer);
  capture->timer = 0;
  read_picture(capture, uri);
}

gboolean on_timeout(gpointer data) {
  const CaptureRef capture = *static_cast<CaptureRef*>(data);
  capture->timer = 0;
  // Where the portal still serves the request, what the desktop shows for it is withdrawn.
  if (capture->request) capture->request->abandon(true);
  // GNOME leaves a dialog its portal has given up on on the screen; an answer to it is lost, and
  // until it is closed the desktop asks nothing for a new request either.
  finish(capture, failed("the desktop did not answer the screenshot request within " + std::to_string(kAnswerSeconds) +
                         " s; a screenshot dialog it still shows no longer counts: close it, then capture again"));
  return G_SOURCE_REMOVE;
}

}  // namespace

void capture_through_portal(std::function<void(FirstDisplayCapture)> done) {
  auto capture = std::make_shared<PendingCapture>();
  capture->done = std::move(done);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string reason = std::string("the session bus is not reachable: ") + error->message;
    g_error_free(error);
    finish(capture, failed(reason));
    return;
  }
  capture->timer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kAnswerSeconds, on_timeout, hold(capture), let_go);

  const std::string token = webshell::portal::next_token("capture");
  capture->sent = file_clock_now();
  capture->asked_at = g_get_monotonic_time();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  // The bus's own limit for the call is longer than ours, so a silent desktop meets ours.
  capture->request = webshell::portal::Request::send(
      bus, "org.freedesktop.portal.Screenshot", "Screenshot", g_variant_new("(sa{sv})", "", &options), token,
      [capture](const webshell::portal::Answer& answer) { answered(capture, answer); }, G_MAXINT);
  g_object_unref(bus);
}

}  // namespace lumarello::platform
