/*
 * Checks the application context built from the compiled-in page files: the configuration and
 * package identity, the single main window's settings, the default window icon, and the embedded
 * page files. read_dist loads the built page's files from the folder named by LUMARELLO_PAGE_DIST
 * so that the decoded embedded bytes can be compared with them, and compilation stops with an
 * error when that macro is not defined. The page-file tests go through
 * EmbeddedPageFiles::compiled_in and its list, lookup and digest methods. The last test gives
 * decode_brotli_stream bytes that are not a valid stream.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/app_context.hpp"

#ifndef LUMARELLO_PAGE_DIST
#error "the tests need the built page's folder"
#endif

namespace lumarello {
namespace {

// Joins the build folder and a page path that starts with '/' into a file path; a file that cannot
// be opened yields an empty vector, because the stream iterators then read nothing.
std::vector<std::uint8_t> read_dist(const std::string& path) {
  std::ifstream in(std::string(LUMARELLO_PAGE_DIST) + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppContext, IdentityWindowAndSettings) {
  AppContext context = build_app_context(EmbeddedPageFiles::compiled_in());
  const auto& config = context.config;
  EXPECT_EQ(config.product_name, "Lumarello");
  EXPECT_EQ(config.version, "2.6.9");
  EXPECT_EQ(config.identifier, "com.dravox.lumarello");
  EXPECT_EQ(context.package_info.name, "Lumarello");
  EXPECT_EQ(context.package_info.authors, "Velmora");
  EXPECT_EQ(context.package_info.description, "Lumarello screenshot capture and self-host upload utility");
  EXPECT_EQ(context.package_info.crate_name, "lumarello");
  EXPECT_EQ(context.package_info.version.major, 2u);
  EXPECT_EQ(context.package_info.version.minor, 6u);
  EXPECT_EQ(context.package_info.version.patch, 9u);
  EXPECT_TRUE(context.package_info.version.pre_release.empty());

  // Exactly one window is configured, so index 0 is the main window; ASSERT ends the test before
  // an empty list would be indexed.
  ASSERT_EQ(config.app.windows.size(), 1u);
  const auto& w = config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Lumarello");
  EXPECT_EQ(w.width, 1180);
  EXPECT_EQ(w.height, 760);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.create && w.drag_drop_enabled && w.resizable && w.maximizable && w.minimizable && w.closable &&
              w.decorations && w.focus);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.skip_taskbar ||
               w.incognito);

  EXPECT_FALSE(config.app.with_global_object);
  EXPECT_FALSE(config.app.security.csp.has_value());
  EXPECT_FALSE(config.app.security.dev_csp.has_value());
  EXPECT_FALSE(config.app.security.asset_protocol_enabled);
  EXPECT_TRUE(config.app.security.capabilities.empty());
  EXPECT_FALSE(config.app.security.freeze_prototype);
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  // dev_url is dereferenced below, so ASSERT ends the test when it is absent.
  ASSERT_TRUE(config.build.dev_url.has_value());
  EXPECT_EQ(config.build.dev_url->scheme, "http");
  EXPECT_TRUE(config.build.dev_url->port.has_value());
  EXPECT_EQ(config.build.dev_url->path, "/");
  EXPECT_EQ(config.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/256x256.png", "icons/icon.ico", "icons/icon.png"}));
  EXPECT_TRUE(config.plugins.empty());
  EXPECT_TRUE(context.authority != nullptr);
}

TEST(AppIcon, SixteenSquareWithTranslucentEdgeRows) {
  AppContext context = build_app_context(EmbeddedPageFiles::compiled_in());
  ASSERT_TRUE(context.default_window_icon.has_value());
  const auto& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // 16 by 16 pixels at four RGBA bytes each gives 1024 bytes.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  // Equal data pointers show that the icon's pixels point into APP_ICON_IMAGE rather than into a
  // copy.
  EXPECT_EQ(icon.rgba.data(), APP_ICON_IMAGE.data()) << "referenced, not copied";
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      // The alpha byte is the fourth byte of each pixel; for example, pixel x=3, y=1 has its alpha
      // at (1*16+3)*4+3 = 79.
      std::uint8_t alpha = icon.rgba[(y * 16 + x) * 4 + 3];
      // The top and bottom rows are slightly translucent at 242, and every other row is fully
      // opaque at 255.
      EXPECT_EQ(alpha, (y == 0 || y == 15) ? 242 : 255) << x << "," << y;
    }
  }
}

TEST(EmbeddedPage, EachFileDecodesToTheBytesThatWereBuilt) {
  auto files = EmbeddedPageFiles::compiled_in();
  const char* paths[] = {"/index.html", "/assets/index-DfAryuX6.css", "/assets/index-D4p1yO-F.js",
                         "/assets/lumarello-icon-DJt3I98z.png"};
  auto listed = files.list_page_files();
  // list_page_files returns its entries in the same order as paths, so index i pairs the listed
  // path with its decoded content.
  ASSERT_EQ(listed.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(listed[i].first, paths[i]);
    auto decoded = files.get_page_file(paths[i]);
    ASSERT_TRUE(decoded.has_value()) << paths[i];
    // Each decoded file must equal the file on disk byte for byte.
    EXPECT_EQ(*decoded, read_dist(paths[i])) << paths[i];
    EXPECT_FALSE(decoded->empty());
  }
}

// Lookup is an exact, case-sensitive string match: no leading slash is added, no trailing slash is
// trimmed, '..' is not resolved, and the bare root does not map to index.html.
TEST(EmbeddedPage, OnlyExactPathsAreFound) {
  auto files = EmbeddedPageFiles::compiled_in();
  for (const char* path :
       {"/INDEX.html", "index.html", "/", "/favicon.ico", "", "/index.html/", "/assets/../index.html"}) {
    EXPECT_FALSE(files.get_page_file(path).has_value()) << path;
  }
}

// page_digests ignores its argument, and every path, even an empty one, gets the same one-entry
// list.
TEST(EmbeddedPage, OneGlobalDigestForEveryPath) {
  auto files = EmbeddedPageFiles::compiled_in();
  for (const char* path : {"/index.html", "/anything", ""}) {
    auto digests = files.page_digests(path);
    ASSERT_EQ(digests.size(), 1u);
    const std::string& d = digests[0];
    // 53 is the 8-character prefix, 44 base64 characters for a 32-byte SHA-256 digest and the
    // closing quote; substr(51) takes the last two characters, the base64 padding '=' and the
    // quote.
    EXPECT_EQ(d.size(), 53u);
    EXPECT_EQ(d.substr(0, 8), "'sha256-");
    EXPECT_EQ(d.substr(51), "='");
  }
}

TEST(EmbeddedPage, CorruptStreamDecodesToNothing) {
  // These bytes do not form a valid Brotli stream, and failure shows as an empty optional rather
  // than as partial output.
  const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  EXPECT_FALSE(decode_brotli_stream(garbage).has_value());
}

}  // namespace
}  // namespace lumarello
