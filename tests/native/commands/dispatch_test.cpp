#include <string>

#include <gtest/gtest.h>

#include "commands/dispatch.hpp"
#include "page_call.hpp"
#include "test_support.hpp"

namespace lumarello::commands {
namespace {

using webshell::Json;

class Dispatch : public testing::Test {
 protected:
  test::TempFolder home_;
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  test::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_ / ".config").string()};
  webshell::App app_{nullptr};
};

TEST_F(Dispatch, OtherNamesAreNotOurs) {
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
  const Case cases[] = {
      // dataUrl is taken first, whatever path holds
      {"save_png_to_path", Json{{"path", 3}}, "Command save_png_to_path is missing its argument dataUrl"},
      {"save_png_to_path", Json{{"dataUrl", "x,YWJj"}}, "Command save_png_to_path is missing its argument path"},
      {"save_png_to_path", Json{{"dataUrl", "x,YWJj"}, {"path", nullptr}},
       "Command save_png_to_path needs a string for its argument path"},
      {"save_png_to_path", Json::array({"x,YWJj", target}), "Command save_png_to_path is missing its argument dataUrl"},
      {"save_png_from_data_url", Json{{"dataUrl", "x,YWJj"}, {"fileName", 5}},
       "Command save_png_from_data_url needs a string for its argument fileName"},
      {"save_png_from_data_url", Json{{"dataUrl", 1}}, "Command save_png_from_data_url needs a string for its argument dataUrl"},
      {"load_image_file_as_data_url", Json{{"Path", target}},
       "Command load_image_file_as_data_url is missing its argument path"},
  };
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

  auto saved = test::call_page_command(app_, "save_png_to_path", Json{{"dataUrl", "x,YWJj"}, {"path", target}});
  ASSERT_TRUE(saved && saved->ok) << (saved ? saved->error : "");
  EXPECT_EQ(saved->value, Json(target));

  auto loaded = test::call_page_command(app_, "load_image_file_as_data_url", Json{{"path", target}});
  ASSERT_TRUE(loaded && loaded->ok);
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
  EXPECT_EQ(refused->error, "Dropped path is not a file.");
}

}  // namespace
}  // namespace lumarello::commands
