/*
 * Tests the screen capture commands against a private Xvfb painted with a known pattern. Each test
 * starts a server, which becomes this process's DISPLAY, and paints its root window. It then calls
 * capture_primary_screen directly, or the page commands through call_page_command, decodes the PNG
 * data URL with an independent decoder and compares every pixel. Parameter sets cover servers
 * without shared memory or RandR, monitor layouts made with xrandr, and 16-, 24- and 30-bit
 * screens. One test checks the error texts when there is no display or no screen.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "commands/data_url.hpp"
#include "commands/dispatch.hpp"
#include "commands/screen_capture_command.hpp"
#include "page_call.hpp"
#include "platform/display_capture.hpp"
#include "test_support.hpp"

namespace lumarello::commands {
namespace {

// The server size for most tests. It is wider than 512, so x >> 8 in colour_at takes three values.
constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
// Replies are data URLs, with this prefix before the base64 PNG.
constexpr std::string_view kPrefix = "data:image/png;base64,";

// Different in every pixel of the screen, so any shift, flip or channel swap shows.
std::uint32_t colour_at(std::uint32_t x, std::uint32_t y) {
  // Red repeats every 256 columns; the green term (x >> 8) * 97 tells those columns apart. For
  // example, (0, 0) has green 0 and (256, 0) has green 97.
  const std::uint32_t red = x & 0xFF;
  const std::uint32_t green = (y + (x >> 8) * 97) & 0xFF;
  // Blue mixes both axes, so swapping x and y or mirroring changes it: (1, 0) gives 7 and (0, 1)
  // gives 13.
  const std::uint32_t blue = (x * 7 + y * 13) & 0xFF;
  return (red << 16) | (green << 8) | blue;
}

// A rectangle of the screen in pixels, top-left corner first.
struct Area {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

// The PNG of a reply, after checking its form.
std::optional<test::DecodedPng> png_of_reply(const std::string& reply) {
  // On a mismatch, only the first 40 characters are printed.
  EXPECT_TRUE(reply.starts_with(kPrefix)) << reply.substr(0, 40);
  EXPECT_EQ(reply.substr(kPrefix.size(), 11), "iVBORw0KGgo");  // the PNG signature
  // If the base64 payload does not decode, the test fails with the decoder's error text.
  auto bytes = decode_data_url_payload(reply);
  if (!bytes) {
    ADD_FAILURE() << bytes.error();
    return std::nullopt;
  }
  return test::decode_png(bytes.value());
}

// Checks that the PNG shows exactly this part of the painted screen, fully opaque.
void expect_shows(const test::DecodedPng& png, const Area& area) {
  ASSERT_EQ(png.width, area.width);
  ASSERT_EQ(png.height, area.height);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, 6);
  EXPECT_EQ(png.interlace, 0);
  EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(png.row_filters, std::vector<int>(area.height, 1));
  // The expected bytes are in the order the decoder gives them: the area's rows top-down, R, G and
  // B from colour_at, and alpha always 255.
  test::ByteVector expected;
  for (std::uint32_t y = area.y; y < area.y + area.height; ++y) {
    for (std::uint32_t x = area.x; x < area.x + area.width; ++x) {
      const std::uint32_t colour = colour_at(x, y);
      expected.insert(expected.end(), {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                       static_cast<std::uint8_t>(colour), 255});
    }
  }
  // Compared as one boolean, so a mismatch reports the message rather than two vectors of up to
  // 1228800 bytes.
  EXPECT_TRUE(png.rgba == expected) << "the captured pixels differ from the painted screen";
}

struct ServerCase {
  const char* name;
  // Extra Xvfb arguments; "-extension NAME" turns that extension off in the server.
  std::vector<std::string> server_arguments;
};

// Lets gtest print a case by its name.
void PrintTo(const ServerCase& server_case, std::ostream* out) { *out << server_case.name; }

class WholeScreenCapture : public testing::TestWithParam<ServerCase> {};

// With shared memory, without it (the plain copy) and without RandR monitors (the whole
// screen is the one display), the reply is the screen as painted.
TEST_P(WholeScreenCapture, AnswersThePaintedScreenAsPng) {
  // The server sets DISPLAY for this process until it is destroyed, which is how
  // capture_primary_screen finds it.
  test::XvfbServer server(kWidth, kHeight, GetParam().server_arguments);
  ASSERT_TRUE(server.running());
  server.paint_root(colour_at);
  const CommandReply reply = capture_primary_screen();
  ASSERT_TRUE(reply.ok) << reply.text;
  auto png = png_of_reply(reply.text);
  ASSERT_TRUE(png);
  expect_shows(*png, {0, 0, kWidth, kHeight});
}

// The stage's road: the same pixels, no PNG, handed over in a memory file sealed against any
// change, beside {width, height}.
TEST_P(WholeScreenCapture, HandsThePaintedScreenOverAsItsPixels) {
  test::XvfbServer server(kWidth, kHeight, GetParam().server_arguments);
  ASSERT_TRUE(server.running());
  server.paint_root(colour_at);
  // The App is built with a null argument, and the page command is called the way the shell calls
  // it.
  webshell::App app(nullptr);
  auto outcome = test::call_page_command(app, "capture_primary_screen_pixels", webshell::Json::object());
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok) << outcome->error;
  EXPECT_EQ(outcome->value, (webshell::Json{{"width", kWidth}, {"height", kHeight}}));
  EXPECT_EQ(outcome->bytes_key, "pixels");
  ASSERT_TRUE(outcome->bytes);
  const int fd = outcome->bytes->fd();
  // F_GET_SEALS reads the file's seals. Write, grow and shrink must all be set; other seals may be
  // set too.
  const int seals = fcntl(fd, F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK), F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK);
  // 640 * 480 * 4 = 1228800 bytes: RGBA with no row padding.
  ASSERT_EQ(outcome->bytes->size(), std::size_t{kWidth} * kHeight * 4);
  test::ByteVector pixels(outcome->bytes->size());
  // Reads through the descriptor from offset 0, so the file position does not matter.
  ASSERT_EQ(pread(fd, pixels.data(), pixels.size(), 0), static_cast<ssize_t>(pixels.size()));
  test::ByteVector expected;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t colour = colour_at(x, y);
      expected.insert(expected.end(), {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                       static_cast<std::uint8_t>(colour), 255});
    }
  }
  EXPECT_TRUE(pixels == expected) << "the handed pixels differ from the painted screen";
}

// The lambda names each instance after its case, for example
// Servers/WholeScreenCapture.AnswersThePaintedScreenAsPng/NoRandR.
INSTANTIATE_TEST_SUITE_P(Servers, WholeScreenCapture,
                         testing::Values(ServerCase{"Default", {}},
                                         ServerCase{"NoSharedMemory", {"-extension", "MIT-SHM"}},
                                         ServerCase{"NoRandR", {"-extension", "RANDR"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct MonitorCase {
  const char* name;
  std::vector<std::vector<std::string>> monitors;  // xrandr --setmonitor arguments, in order
  // The part of the screen the capture must show.
  Area captured;
};

void PrintTo(const MonitorCase& monitor_case, std::ostream* out) { *out << monitor_case.name; }

class MonitorCapture : public testing::TestWithParam<MonitorCase> {};

// The display captured is the first that the server lists: monitors in the order they were
// defined, except that the server itself lists a monitor marked primary first.
TEST_P(MonitorCapture, TakesTheFirstListedMonitor) {
  test::XvfbServer server(kWidth, kHeight);
  ASSERT_TRUE(server.running());
  // Each monitor is defined by its own xrandr call, in list order, since that order decides which
  // monitor is listed first. Any non-zero exit fails the test.
  for (const auto& monitor : GetParam().monitors) {
    std::vector<std::string> arguments = {"--setmonitor"};
    arguments.insert(arguments.end(), monitor.begin(), monitor.end());
    ASSERT_EQ(server.xrandr(arguments), 0);
  }
  server.paint_root(colour_at);
  const CommandReply reply = capture_primary_screen();
  ASSERT_TRUE(reply.ok) << reply.text;
  auto png = png_of_reply(reply.text);
  ASSERT_TRUE(png);
  expect_shows(*png, GetParam().captured);
}

// Each geometry is width/mm x height/mm + x + y in xrandr's form: the left monitor covers columns
// 0 to 299 and the right one 300 to 639. A leading * marks a monitor primary, so in the last case
// the shorter right monitor (200 rows from row 100) is captured even though it was defined second.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorCapture,
    testing::Values(MonitorCase{"LeftDefinedFirst",
                                {{"left", "300/80x480/128+0+0", "none"}, {"right", "340/90x480/128+300+0", "none"}},
                                {0, 0, 300, 480}},
                    MonitorCase{"RightDefinedFirst",
                                {{"right", "340/90x480/128+300+0", "none"}, {"left", "300/80x480/128+0+0", "none"}},
                                {300, 0, 340, 480}},
                    MonitorCase{"SecondMarkedPrimary",
                                {{"left", "300/80x480/128+0+0", "none"}, {"*right", "340/90x200/50+300+100", "none"}},
                                {300, 100, 340, 200}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The error text of the stage's road, which answers with the same texts.
std::string pixels_error() {
  // Called as the shell calls it. The call must fail without handing over bytes; an empty text
  // comes back when there was no answer at all.
  webshell::App app(nullptr);
  auto outcome = test::call_page_command(app, "capture_primary_screen_pixels", webshell::Json::object());
  EXPECT_TRUE(outcome && !outcome->ok && !outcome->bytes);
  return outcome ? outcome->error : "";
}

TEST(ScreenCapture, ReportsWhyThereIsNoPicture) {
  {
    // DISPLAY is removed only inside this block, which ends before the server sets its own
    // DISPLAY.
    test::ScopedEnv no_display("DISPLAY", std::nullopt);
    // The outer text names the step and the inner text the cause.
    EXPECT_EQ(capture_primary_screen().text, "Failed to list screens: Can't open the X display: DISPLAY is not set");
    EXPECT_EQ(pixels_error(), "Failed to list screens: Can't open the X display: DISPLAY is not set");
  }
  test::XvfbServer server(kWidth, kHeight);
  ASSERT_TRUE(server.running());
  // A record for a display that does not exist, to see capture_display's own error.
  platform::DisplayRecord gone;
  gone.id = 1;  // no monitor has this name atom
  gone.width = 10;
  gone.height = 10;
  auto captured = platform::capture_display(gone);
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error(), "Can't find a display by id 1");

  // Turning off the only output leaves no monitor, so listing succeeds but finds nothing. The
  // xrandr exit status is not checked.
  server.xrandr({"--output", "screen", "--off"});  // the only output: no display is left
  const CommandReply reply = capture_primary_screen();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "No screens found.");
  EXPECT_EQ(pixels_error(), "No screens found.");
}

TEST(ScreenCapture, PageCallIgnoresItsArguments) {
  test::XvfbServer server(kWidth, kHeight);
  ASSERT_TRUE(server.running());
  server.paint_root(colour_at);
  webshell::App app(nullptr);
  // An empty object and one with a path; the reply must be the full-screen data URL either way.
  for (const webshell::Json& args : {webshell::Json::object(), webshell::Json{{"path", "/nowhere/x.png"}}}) {
    auto outcome = test::call_page_command(app, "capture_primary_screen", args);
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->ok) << outcome->error;
    ASSERT_TRUE(outcome->value.is_string());
    auto png = png_of_reply(outcome->value.get<std::string>());
    ASSERT_TRUE(png);
    expect_shows(*png, {0, 0, kWidth, kHeight});
  }
}

// A screen of another colour depth: stripes painted through the server's own colour
// allocation come back as 8-bit R, G, B, the value the server says each pixel shows.
class DepthCapture : public testing::TestWithParam<int> {};

TEST_P(DepthCapture, ConvertsThePixelsToEightBitChannels) {
  // Eight stripes of 8 columns each on a 64 x 16 screen, one stripe per colour, given in 16-bit X
  // colour units.
  constexpr std::uint32_t kStripe = 8;
  const std::uint16_t colours[][3] = {
      {0, 0, 0},      {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},           {0, 0xFFFF, 0},
      {0, 0, 0xFFFF}, {0x8080, 0x8080, 0x8080}, {0x2020, 0xC0C0, 0x4040}, {0xFFFF, 0x1010, 0xA0A0},
  };
  constexpr std::uint32_t kCount = std::size(colours);
  // The fourth argument is the depth under test; there are no extra server arguments.
  test::XvfbServer server(kStripe * kCount, 16, {}, GetParam());
  ASSERT_TRUE(server.running());

  Display* display = XOpenDisplay(server.display().c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  ASSERT_EQ(DefaultDepth(display, screen), GetParam());
  std::vector<std::array<int, 3>> shown;  // what the server says each stripe shows, in 8 bits
  for (std::uint32_t i = 0; i < kCount; ++i) {
    XColor colour{};
    colour.red = colours[i][0];
    colour.green = colours[i][1];
    colour.blue = colours[i][2];
    colour.flags = DoRed | DoGreen | DoBlue;
    // XAllocColor picks the nearest colour the visual can show and writes it back into the XColor,
    // so shown records what the screen really holds at this depth.
    ASSERT_NE(XAllocColor(display, DefaultColormap(display, screen), &colour), 0);
    // Rounds 16 bits to 8. For 0x8080 = 32896: (32896 * 255 + 32767) / 65535 = 128.
    shown.push_back({(colour.red * 255 + 32767) / 65535, (colour.green * 255 + 32767) / 65535,
                     (colour.blue * 255 + 32767) / 65535});
    XSetForeground(display, DefaultGC(display, screen), colour.pixel);
    XFillRectangle(display, DefaultRootWindow(display), DefaultGC(display, screen), static_cast<int>(i * kStripe), 0,
                   kStripe, 16);
  }
  // Waits until the server has drawn every stripe before the connection closes and the capture
  // starts.
  XSync(display, False);
  XCloseDisplay(display);

  const CommandReply reply = capture_primary_screen();
  ASSERT_TRUE(reply.ok) << reply.text;
  auto png = png_of_reply(reply.text);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, kStripe * kCount);
  ASSERT_EQ(png->height, 16u);
  EXPECT_EQ(png->bit_depth, 8);
  EXPECT_EQ(png->colour_type, 6);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    for (std::uint32_t y : {0u, 15u}) {
      // Samples the middle column of each stripe in the top and bottom rows. For stripe 2, row 0:
      // (0 * 64 + 16 + 4) * 4 = 80.
      const std::size_t at = (std::size_t{y} * png->width + i * kStripe + kStripe / 2) * 4;
      for (int c = 0; c < 3; ++c) {
        // One step of tolerance allows for a conversion that rounds differently from the formula
        // above.
        EXPECT_NEAR(png->rgba[at + c], shown[i][c], 1) << "stripe " << i << " channel " << c;
      }
      EXPECT_EQ(png->rgba[at + 3], 255);
    }
  }
  // Full and no intensity are exact at every depth.
  EXPECT_EQ(std::vector<std::uint8_t>(png->rgba.begin() + 4 * (kStripe * 2), png->rgba.begin() + 4 * (kStripe * 2) + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // Offset 4 * 8 = 32 is row 0's first pixel of stripe 1 (white). The check above reads stripe 2
  // (red) at 4 * 16 = 64.
  EXPECT_EQ(std::vector<std::uint8_t>(png->rgba.begin() + 4 * kStripe, png->rgba.begin() + 4 * kStripe + 4),
            (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// Names the instances Depth16, Depth24 and Depth30.
INSTANTIATE_TEST_SUITE_P(Depths, DepthCapture, testing::Values(16, 24, 30),
                         [](const auto& param_info) { return "Depth" + std::to_string(param_info.param); });

}  // namespace
}  // namespace lumarello::commands
