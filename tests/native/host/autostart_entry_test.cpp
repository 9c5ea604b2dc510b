// The log-in entry as the desktop reads it: the program's keys are rewritten at each start, the
// desktop's switches and everything else in the file stay, and the Exec line names the program
// whatever characters its path holds.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "platform/registry_tool.hpp"

namespace lumarello {
namespace {

// Reads the whole file as text; a missing file gives an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The six keys the program owns, in the order it writes them, with Exec carrying the already
// quoted command that the merge cases pass.
const std::string kOwned =
    "Type=Application\nName=Lumarello\nComment=Start Lumarello in the tray at log-in\n"
    "Exec=\"/new/lumarello\" --start-hidden\nIcon=lumarello\nTerminal=false\n";

TEST(AutostartEntry, KeepsEverythingThatIsNotTheProgramsOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> existing;
    std::string expected;
  };
  // A missing file gets a new group with X-GNOME-Autostart-enabled=true, while an empty file gets
  // only the owned keys. Otherwise the desktop's own switches, other groups and comments stay,
  // blanks around = are rewritten, a repeated owned key is dropped, missing keys go before a
  // group's trailing blank line, and a new main group follows the leading comments.
  const Case cases[] = {
      {"no entry yet: a new, enabled one", std::nullopt,
       "[Desktop Entry]\n" + kOwned + "X-GNOME-Autostart-enabled=true\n"},
      {"the desktop's switches and foreign keys, groups and comments stay",
       "# made by hand\n[Desktop Entry]\nType=Application\nName=Lumarello\nName[de]=Lumarello Bildschirmfoto\n"
       "Comment=Start Lumarello in the tray at log-in\nExec=\"/old/lumarello\" --start-hidden\nIcon=lumarello\n"
       "Terminal=false\nX-GNOME-Autostart-enabled=false\n# the desktop's own\nHidden=true\n\n"
       "[Desktop Action Extra]\nExec=/bin/true\n",
       "# made by hand\n[Desktop Entry]\nType=Application\nName=Lumarello\nName[de]=Lumarello Bildschirmfoto\n"
       "Comment=Start Lumarello in the tray at log-in\nExec=\"/new/lumarello\" --start-hidden\nIcon=lumarello\n"
       "Terminal=false\nX-GNOME-Autostart-enabled=false\n# the desktop's own\nHidden=true\n\n"
       "[Desktop Action Extra]\nExec=/bin/true\n"},
      {"own keys written with blanks are rewritten in place; a repeated one goes",
       "[Desktop Entry]\n  Exec = old\nHidden=true\nExec=older\nType=Application\nName=X\nComment=c\nIcon=i\n"
       "Terminal=true",
       "[Desktop Entry]\nExec=\"/new/lumarello\" --start-hidden\nHidden=true\nType=Application\nName=Lumarello\n"
       "Comment=Start Lumarello in the tray at log-in\nIcon=lumarello\nTerminal=false\n"},
      {"missing own keys join the group after its last key, before its blank line",
       "[Desktop Entry]\nHidden=true\n\n[Other]\nA=b\n",
       "[Desktop Entry]\nHidden=true\n" + kOwned + "\n[Other]\nA=b\n"},
      {"no main group: it comes first, before the file's groups, after its leading comment",
       "# top\n[Other]\nExec=keep\n", "# top\n[Desktop Entry]\n" + kOwned + "[Other]\nExec=keep\n"},
      {"an empty file", "", "[Desktop Entry]\n" + kOwned},
  };
  for (const Case& c : cases) {
    // The existing text is nullopt when there is no file; the second argument is the Exec value,
    // already quoted.
    EXPECT_EQ(platform::merge_autostart_entry(c.existing, "\"/new/lumarello\" --start-hidden"), c.expected) << c.name;
  }
}

class AutostartEntryFile : public testing::Test {
 protected:
  void SetUp() override {
    // The per-process folder becomes XDG_CONFIG_HOME, so the entry is written into its autostart
    // subfolder rather than into the user's.
    dir_ = std::filesystem::temp_directory_path() / ("lumarello-autostart-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "autostart");
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path entry() const { return dir_ / "autostart/com.dravox.lumarello.desktop"; }
  // Arguments for a registry-style add of value Lumarello under RUN_KEY; the tests below check
  // that run_registry_tool with these arguments writes the autostart entry.
  static std::vector<std::string> add(const std::string& data) {
    return {"add", std::string(RUN_KEY), "/v", "Lumarello", "/t", "REG_SZ", "/d", data, "/f"};
  }
  // The command line as a desktop runs it: the key file's string rules, then the Exec quoting
  // (after "%%" becomes "%").
  std::vector<std::string> exec_arguments() const {
    // Loading through GKeyFile applies the key file's escape rules, as a desktop reading the entry
    // would.
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(file, entry().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    std::vector<std::string> arguments;
    if (exec == nullptr) return arguments;
    std::string line;
    // Collapses each %% to %: the first % is copied and the second one is skipped.
    for (const char* p = exec; *p; ++p) {
      line += *p;
      if (p[0] == '%' && p[1] == '%') ++p;
    }
    g_free(exec);
    gchar** argv = nullptr;
    // g_shell_parse_argv splits the line with shell-style quoting, the way the Exec line is read
    // here.
    EXPECT_TRUE(g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) << line;
    for (gchar** a = argv; a && *a; ++a) arguments.emplace_back(*a);
    g_strfreev(argv);
    return arguments;
  }
  std::filesystem::path dir_;
};

TEST_F(AutostartEntryFile, ExecNamesTheProgramWhateverItsPathHolds) {
  // Paths with blanks, quotes, backquotes, $, backslashes and % must each come back as one first
  // argument.
  const char* paths[] = {
      "/usr/bin/lumarello",   "/opt/my apps/lumarello", "/opt/a\"b/lumarello", "/opt/a`b`/lumarello",
      "/opt/$HOME/lumarello", "/opt/a\\b/lumarello",    "/opt/100%/lumarello", "/opt/it's \"all\" $(here)/lumarello",
  };
  for (const char* path : paths) {
    auto status = platform::run_registry_tool(add(login_command(path)));
    ASSERT_TRUE(status.ok()) << status.error();
    ASSERT_EQ(status.value(), 0) << path;
    EXPECT_EQ(exec_arguments(), (std::vector<std::string>{path, "--start-hidden"})) << read_file(entry());
  }
}

TEST_F(AutostartEntryFile, AStartKeepsTheDesktopsSwitchOff) {
  // An entry that the desktop has switched off already exists.
  std::ofstream(entry())
      << "[Desktop Entry]\nType=Application\nName=Lumarello\nExec=\"/old/lumarello\" --start-hidden\n"
         "X-GNOME-Autostart-enabled=false\nHidden=true\n";
  ASSERT_TRUE(platform::run_registry_tool(add(login_command("/new/lumarello"))).ok());
  const std::string text = read_file(entry());
  EXPECT_NE(text.find("\nX-GNOME-Autostart-enabled=false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nHidden=true\n"), std::string::npos) << text;
  EXPECT_EQ(exec_arguments(), (std::vector<std::string>{"/new/lumarello", "--start-hidden"}));
  // No file with the entry's name plus .new is left beside it after the write.
  EXPECT_FALSE(std::filesystem::exists(entry().string() + ".new"));
}

TEST_F(AutostartEntryFile, AnEntryThatCannotBeReadIsLeftAloneWithTheSystemText) {
  // A folder where the entry should be: the start reports it and nothing is replaced.
  std::filesystem::create_directories(entry() / "inside");
  // The refusal carries the system's message together with its error number.
  auto status = platform::run_registry_tool(add(login_command("/new/lumarello")));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::exists(entry() / "inside"));
}

}  // namespace
}  // namespace lumarello
