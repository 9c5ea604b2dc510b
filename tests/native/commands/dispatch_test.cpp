/*
 * Drives the page commands through test::call_page_command. It answers nothing for a name that is
 * not one of these commands, and otherwise an outcome with ok, value and error. The tests pin the
 * argument checks, including the order in which arguments are examined, and show that a refused
 * call writes no file. The pixel commands are checked by decoding the PNG they produce.
 */
#include <string>

#include <gtest/gtest.h>

#include "commands/data_url.hpp"
#include "commands/dispatch.hpp"
#include "page_call.hpp"
#include "test_support.hpp"

namespace lumarello::commands {
namespace {

using webshell::Json;

// Members are built in declaration order, so the temporary home exists before HOME and
// XDG_CONFIG_HOME are pointed into it.
class Dispatch : public testing::Test {
 protected:
  test::TempFolder home_;
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  test::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_ / ".config").string()};
  webshell::App app_{nullptr};
};

TEST_F(Dispatch, OtherNamesAreNotOurs) {
  // Matching is exact: a different case, a prefix, the empty name and a plugin-style name are all
  // left unanswered.
  for (const char* name : {"Capture_Primary_Screen", "capture_primary", "save_png", "", "plugin:window|show"}) {
    EXPECT_FALSE(test::call_page_command(app_, name, Json::object())) << name;
  }
}

TEST_F(Dispatch, RefusesMissingOrMistypedArgumentsBeforeRunning) {
  const std::string target = (home_ / "x.png").string();
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // Arguments come as an object keyed by name, so an array holding the right values in order still
  // lacks dataUrl. A null path is reported as the wrong type, not as missing.
  const Case cases[] = {
      // dataUrl is taken first, whatever path holds
      {"save_png_to_path", Json{{"path", 3}}, "Command save_png_to_path is missing its argument dataUrl"},
      {"save_png_to_path", Json{{"dataUrl", "x,YWJj"}}, "Command save_png_to_path is missing its argument path"},
      {"save_png_to_path", Json{{"dataUrl", "x,YWJj"}, {"path", nullptr}},
       "Command save_png_to_path needs a string for its argument path"},
      {"save_png_to_path", Json::array({"x,YWJj", target}), "Command save_png_to_path is missing its argument dataUrl"},
      {"save_png_from_data_url", Json{{"dataUrl", "x,YWJj"}, {"fileName", 5}},
       "Command save_png_from_data_url needs a string for its argument fileName"},
      {"save_png_from_data_url", Json{{"dataUrl", 1}},
       "Command save_png_from_data_url needs a string for its argument dataUrl"},
      {"load_image_file_as_data_url", Json{{"Path", target}},
       "Command load_image_file_as_data_url is missing its argument path"},
  };
  // Pictures exists so that save_png_from_data_url would have somewhere to write if it ran; the
  // checks after the loop show that it did not.
  std::filesystem::create_directories(home_ / "Pictures");
  for (const Case& c : cases) {
    auto outcome = test::call_page_command(app_, c.command, c.args);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->error, c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "Pictures"));
}

TEST_F(Dispatch, RunsEachFileCommand) {
  std::filesystem::create_directories(home_ / "Pictures");
  const std::string target = (home_ / "x.png").string();

  // Nothing before the comma is checked, so "x,YWJj" writes the three bytes abc.
  auto saved = test::call_page_command(app_, "save_png_to_path", Json{{"dataUrl", "x,YWJj"}, {"path", target}});
  ASSERT_TRUE(saved && saved->ok) << (saved ? saved->error : "");
  EXPECT_EQ(saved->value, Json(target));

  auto loaded = test::call_page_command(app_, "load_image_file_as_data_url", Json{{"path", target}});
  ASSERT_TRUE(loaded && loaded->ok);
  // Loading takes its media type from the .png extension, whatever bytes the file holds.
  EXPECT_EQ(loaded->value, Json("data:image/png;base64,YWJj"));

  // fileName null is the same as no fileName.
  const std::string default_file = (home_ / "Pictures/lumarello_capture.png").string();
  for (const Json& args : {Json{{"dataUrl", "x,YWJj"}}, Json{{"dataUrl", "x,YWJj"}, {"fileName", nullptr}}}) {
    auto into_pictures = test::call_page_command(app_, "save_png_from_data_url", args);
    ASSERT_TRUE(into_pictures && into_pictures->ok);
    EXPECT_EQ(into_pictures->value, Json(default_file));
  }

  // A command's own failure is its error text.
  auto refused = test::call_page_command(app_, "load_image_file_as_data_url", Json{{"path", home_.path().string()}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  // The path given was the home folder, which is a directory, not a file.
  EXPECT_EQ(refused->error, "Dropped path is not a file.");
}

// The pixel form of Save and Upload: the page's RGBA bytes, encoded by the host.
Json pixel_args(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  std::vector<std::uint8_t> pixels(bytes);
  // Each byte depends on its index in two ways, so the pattern does not repeat every 256 bytes,
  // and a shifted or reordered byte changes the comparison.
  for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  // The pixels travel as JSON binary; a plain array of numbers is refused as not being bytes.
  return Json{{"pixels", Json::binary(std::move(pixels))}, {"width", width}, {"height", height}};
}

TEST_F(Dispatch, PixelsAreEncodedAndSavedOrAnsweredAsPng) {
  const std::string target = (home_ / "pixels.png").string();
  // 33 x 21 x 4 = 2772 bytes, exactly four RGBA bytes per pixel.
  Json save = pixel_args(33, 21, 33 * 21 * 4);
  save["path"] = target;
  auto saved = test::call_page_command(app_, "save_png_to_path", save);
  ASSERT_TRUE(saved && saved->ok) << (saved ? saved->error : "");
  EXPECT_EQ(saved->value, Json(target));
  const Json::binary_t& sent = save["pixels"].get_binary();
  const std::string file = test::read_file(target);
  auto png = test::decode_png(test::ByteVector(file.begin(), file.end()));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 33u);
  EXPECT_EQ(png->height, 21u);
  // The encoder is expected to use row filter type 1 on each of the 21 rows.
  EXPECT_EQ(png->row_filters, std::vector<int>(21, 1));
  EXPECT_EQ(png->rgba, test::ByteVector(sent.begin(), sent.end()));

  // Upload's form answers the same PNG as a data URL.
  auto encoded = test::call_page_command(app_, "encode_png_from_pixels", pixel_args(33, 21, 33 * 21 * 4));
  ASSERT_TRUE(encoded && encoded->ok) << (encoded ? encoded->error : "");
  const std::string url = encoded->value.get<std::string>();
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  auto bytes = decode_data_url_payload(url);
  ASSERT_TRUE(bytes);
  // pixel_args is deterministic, so the same size and bytes must give the same PNG as the saved
  // file, byte for byte.
  EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), file);
}

TEST_F(Dispatch, RefusesPixelsThatDoNotMatchTheirSize) {
  const std::string target = (home_ / "never.png").string();
  // The lambda takes the arguments by value, so each case gets its own copy with the path added.
  auto with_path = [&](Json args) {
    args["path"] = target;
    return args;
  };
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  Json as_list = pixel_args(2, 2, 16);
  as_list["pixels"] = Json::array({1, 2, 3});
  Json no_height = pixel_args(2, 2, 16);
  no_height.erase("height");
  Json fraction = pixel_args(2, 2, 16);
  fraction["width"] = 2.5;
  Json as_text = pixel_args(2, 2, 16);
  as_text["height"] = "2";
  // Width and height are range-checked before the byte count. For 0 x 2 with zero bytes the count
  // would match, yet the width is named. The missing path shows only once the pixels fit their
  // size.
  const Case cases[] = {
      {"save_png_to_path", with_path(pixel_args(2, 2, 15)),
       "Command save_png_to_path needs width x height x 4 bytes of pixels (2 x 2 x 4 = 16), got 15"},
      {"encode_png_from_pixels", pixel_args(4000, 3000, 0),
       "Command encode_png_from_pixels needs width x height x 4 bytes of pixels (4000 x 3000 x 4 = 48000000), got 0"},
      {"save_png_to_path", with_path(pixel_args(0, 2, 0)),
       "Command save_png_to_path needs a whole number from 1 to 2147483647 for its argument width"},
      {"save_png_to_path", with_path(as_list), "Command save_png_to_path needs bytes for its argument pixels"},
      {"save_png_to_path", with_path(no_height), "Command save_png_to_path is missing its argument height"},
      {"save_png_to_path", with_path(fraction),
       "Command save_png_to_path needs a whole number from 1 to 2147483647 for its argument width"},
      {"encode_png_from_pixels", as_text,
       "Command encode_png_from_pixels needs a whole number from 1 to 2147483647 for its argument height"},
      {"encode_png_from_pixels", Json{{"width", 1}, {"height", 1}},
       "Command encode_png_from_pixels is missing its argument pixels"},
      {"save_png_to_path", pixel_args(2, 2, 16), "Command save_png_to_path is missing its argument path"},
  };
  for (const Case& c : cases) {
    auto outcome = test::call_page_command(app_, c.command, c.args);
    ASSERT_TRUE(outcome) << c.error;
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->error, c.error);
  }
  // No case got as far as writing.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace lumarello::commands
