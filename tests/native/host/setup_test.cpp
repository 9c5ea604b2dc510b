/*
 * Checks the host's start-up helpers: finding the start-hidden flag among the process arguments,
 * building the login command and the exit-status texts, and running platform::run_registry_tool,
 * which here writes an autostart desktop file under XDG_CONFIG_HOME. The fixture gives each test
 * process its own empty config folder and points XDG_CONFIG_HOME at it before every test, so the
 * tool's files land there and can be read back. run_registry_tool returns a result whose value is
 * the tool's exit status and whose error is the text of a system failure.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host.hpp"
#include "platform/process.hpp"
#include "platform/registry_tool.hpp"

namespace lumarello {
namespace {

// Collects a pointer to each string's characters into a char* array and passes its count and
// address to the platform, the same shape main receives, so has_start_hidden_flag sees exactly
// these arguments.
void set_args(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  platform::set_process_arguments(static_cast<int>(argv.size()), argv.data());
}

TEST(StartHiddenFlag, MatchesOnlyTheWholeArgumentInTheSameCase) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  const Case cases[] = {
      {{"/usr/bin/lumarello"}, false},
      {{"/usr/bin/lumarello", "--start-hidden"}, true},
      {{"/usr/bin/lumarello", "x", "--start-hidden", "y"}, true},
      {{"--start-hidden"}, true},  // the program path counts too
      {{"/usr/bin/lumarello", "--START-HIDDEN"}, false},
      {{"/usr/bin/lumarello", "--start-hidden=1"}, false},
      {{"/usr/bin/lumarello", " --start-hidden"}, false},
  };
  // The flag must equal a whole argument byte for byte: a changed case, an attached value or a
  // leading space does not count. The failure message shows the last argument so the cases can be
  // told apart.
  for (const auto& c : cases) {
    set_args(c.args);
    EXPECT_EQ(has_start_hidden_flag(), c.hidden) << c.args.back();
  }
}

TEST(LoginStart, CommandAndStatusTexts) {
  // The path is quoted so its space keeps it one argument; the flag follows outside the quotes.
  EXPECT_EQ(login_command("/opt/my apps/lumarello"), "\"/opt/my apps/lumarello\" --start-hidden");
  EXPECT_EQ(exit_status_text(1), "exit code: 1");
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  // This code is negative as an int and is written in lowercase hex with a 0x prefix, while small
  // codes stay decimal.
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000135u)), "exit code: 0xc0000135");
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegistryToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id so test processes running at once do not share it; a
    // leftover from an earlier run is removed first.
    dir_ = std::filesystem::temp_directory_path() / ("lumarello-reg-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // Gives the owner full rights on the folder again before removing it, since a test changes
    // permissions beneath it.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
  }
  // Arguments for adding the autostart value: /v names it, /t gives its type at index 5, /d its
  // data, and /f overwrites without asking.
  static std::vector<std::string> add(const std::string& data) {
    return {"add", std::string(RUN_KEY), "/v", "Lumarello", "/t", "REG_SZ", "/d", data, "/f"};
  }
  std::filesystem::path dir_;
};

TEST_F(RegistryToolTest, AddWritesTheAutostartEntryWithTheQuotedPath) {
  auto status = platform::run_registry_tool(add(login_command("/opt/my apps/lume$rello")));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status.value(), 0);
  std::string entry = read_file(dir_ / "autostart/com.dravox.lumarello.desktop");
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Lumarello\n"), std::string::npos);
  // Inside a quoted Exec argument "$" is escaped with a backslash, which the file then doubles.
  EXPECT_NE(entry.find("\nExec=\"/opt/my apps/lume\\\\$rello\" --start-hidden\n"), std::string::npos) << entry;
  // A second start rewrites it.
  ASSERT_TRUE(platform::run_registry_tool(add(login_command("/usr/bin/lumarello"))).ok());
  EXPECT_NE(
      read_file(dir_ / "autostart/com.dravox.lumarello.desktop").find("Exec=\"/usr/bin/lumarello\" --start-hidden"),
      std::string::npos);
}

// An unsupported type is answered with exit status 1 rather than an error, and nothing is written;
// delete is likewise answered with status 1.
TEST_F(RegistryToolTest, ArgumentsItDoesNotUnderstandGiveStatusOne) {
  auto args = add("\"/usr/bin/lumarello\" --start-hidden");
  args[5] = "REG_DWORD";
  auto status = platform::run_registry_tool(args);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "autostart"));
  auto delete_status = platform::run_registry_tool({"delete", std::string(RUN_KEY), "/v", "Lumarello", "/f"});
  ASSERT_TRUE(delete_status.ok());
  EXPECT_EQ(delete_status.value(), 1);
}

TEST_F(RegistryToolTest, UnwritableFolderIsAStartErrorWithTheSystemText) {
  // Root ignores folder permission bits, so the write would succeed and the test would prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes through folder permissions";
  std::filesystem::create_directories(dir_ / "autostart");
  // Read and enter only: the tool can look into the folder but cannot create its file there.
  std::filesystem::permissions(dir_ / "autostart",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto status = platform::run_registry_tool(add("\"/usr/bin/lumarello\" --start-hidden"));
  ASSERT_FALSE(status.ok());
  // The error text is the system's message followed by the errno number in parentheses.
  EXPECT_EQ(status.error(), "Permission denied (os error 13)");
}

TEST_F(RegistryToolTest, AutostartPathIsAFileGivesTheSystemText) {
  // A file where the autostart folder should be: works for root too.
  std::ofstream(dir_ / "autostart") << "not a folder";
  auto status = platform::run_registry_tool(add("\"/usr/bin/lumarello\" --start-hidden"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Not a directory (os error 20)");
}

TEST(ValidUtf8, InvalidBytesBecomeReplacementCharacters) {
  // The literal is split so "b" is not read as part of the \xff escape. The stray byte becomes
  // U+FFFD, three bytes in UTF-8; a valid two-byte letter is kept, and a cut three-byte sequence
  // becomes a single replacement.
  EXPECT_EQ(platform::to_valid_utf8("/tmp/a\xff"
                                    "b"),
            "/tmp/a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(platform::to_valid_utf8("/tmp/\xC3\xA9"), "/tmp/\xC3\xA9");
  EXPECT_EQ(platform::to_valid_utf8("\xE2\x82"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lumarello
