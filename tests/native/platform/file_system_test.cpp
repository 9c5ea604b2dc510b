/*
 * Tests whole-file reading and writing and the lookup of the user's pictures and downloads
 * folders. Each test gets a fresh folder from mkdtemp, which is removed with everything in it when
 * the fixture is destroyed. Writes are checked for following symbolic links, keeping the file's
 * mode, leaving no other files behind and obeying the file's own permissions. The permission cases
 * run in a forked child that has given up root. The folder lookup is fed user-dirs.dirs files
 * under a temporary HOME and XDG_CONFIG_HOME.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_system.hpp"
#include "platform/known_folders.hpp"

namespace lumarello::platform {
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
 protected:
  Files() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable buffer.
    std::string pattern = (fs::temp_directory_path() / "lumarello-platform-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~Files() override {
    std::error_code error;
    // The error_code form keeps the destructor from throwing when removal fails.
    fs::remove_all(root_, error);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    // Sorted so comparisons do not depend on the order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The span borrows the string's storage; a temporary string built for the call lives until the
  // end of the full expression, which is long enough for write_whole_file.
  static std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }
  fs::path root_;
};

TEST_F(Files, ReplacingKeepsTheFilesModeAndFollowsLinks) {
  const fs::path target = root_ / "pic.png";
  write(target, "old");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink(target, root_ / "link.png");

  ASSERT_TRUE(write_whole_file(root_ / "link.png", bytes_of("new picture")));
  EXPECT_TRUE(fs::is_symlink(root_ / "link.png"));
  EXPECT_EQ(read(target), "new picture");
  struct stat status {};
  ::stat(target.c_str(), &status);
  // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // Only the link and its target remain, so the write left no helper file in the folder.
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.png", "pic.png"}));

  auto back = read_whole_file(target);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back.value().begin(), back.value().end()), "new picture");
}

// Runs `work` in a child that has given up root; what it returned.
std::string as_nobody(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    std::string text = "could not drop root";
    // Groups, then group id, then user id: once the user id is no longer root, the process can no
    // longer change its group id.
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) text = work();
    // _exit ends the child without running the exit handlers and destructors it inherited from the
    // test process.
    if (::write(pipe_fds[1], text.data(), text.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // A single read of at most 256 bytes; the texts returned here are short.
  char buffer[256];
  const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  // A failed read, or a child that wrote nothing, gives an empty string.
  return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

// Replacing is allowed exactly where writing into the file is: a read-only file is refused
// and kept; a writable file in a folder that takes no new files is still saved.
TEST_F(Files, PermissionsAreThoseOfTheFile) {
  struct Case {
    mode_t folder_mode;
    mode_t file_mode;
    std::string answer;
    std::string content;
  };
  const Case cases[] = {
      {0777, 0444, "Permission denied (os error 13)", "old"},
      {0555, 0666, "written", "new"},
  };
  for (const Case& c : cases) {
    const fs::path target = root_ / "pic.png";
    ::chmod(root_.c_str(), 0700);
    fs::remove(target);
    write(target, "old");
    ::chmod(target.c_str(), c.file_mode);
    ::chmod(root_.c_str(), c.folder_mode);
    // The write runs without root so the file and folder modes are actually enforced.
    const std::string answer = as_nobody([&] {
      auto written = write_whole_file(target, bytes_of("new"));
      return written ? std::string("written") : written.error();
    });
    ::chmod(root_.c_str(), 0700);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(read(target), c.content);
    // In the second case the folder accepts no new file, so the save cannot rely on creating one
    // there.
    EXPECT_EQ(entries(), std::vector<std::string>{"pic.png"});
  }
}

TEST_F(Files, ReadsFilesWhoseSizeIsNotReported) {
  // Files under /proc report a size of 0, so the reader has to read until end of file.
  auto status = read_whole_file("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_TRUE(std::string(status.value().begin(), status.value().end()).starts_with("Name:"));
  auto missing = read_whole_file(root_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(Files, UserFolderEntriesAreReadLikeTheXdgTools) {
  const std::string home = root_.string();
  const char* saved_home = std::getenv("HOME");
  const std::string restore_home = saved_home ? saved_home : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  fs::create_directories(root_ / "config");
  // The folders must exist, because a folder that is named but missing gives no result.
  for (const char* folder : {"Pictures", "My \"Pics\"", "Down", "abs"}) fs::create_directories(root_ / folder);
  struct Case {
    std::string file;
    std::optional<std::string> pictures;
  };
  const Case cases[] = {
      {"  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", home + "/My \"Pics\""},
      {"XDG_PICTURES_DIR=\"" + home + "/abs\"\n", home + "/abs"},
      {"XDG_PICTURES_DIR=\"$HOME/Down\"\nXDG_PICTURES_DIR=\"$HOME/abs\"\n", home + "/abs"},  // the last counts
      {"XDG_PICTURES_DIR=\"relative\"\n", home + "/Pictures"},  // not a valid entry: the usual folder
      {"#XDG_PICTURES_DIR=\"$HOME/abs\"\n", home + "/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/gone\"\n", std::nullopt},  // named but missing
      {"XDG_PICTURES_DIR=\"$HOME\"\n", std::nullopt},       // the home folder: turned off
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"" + home + "\"\n", std::nullopt},
      {std::string("XDG_PICTURES_DIR=\"$HOME/abs\0tail\"\n", 34), std::nullopt},  // not the shorter name
  };
  for (const Case& c : cases) {
    write(root_ / "config/user-dirs.dirs", c.file);
    const auto found = find_pictures_folder();
    EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.pictures) << c.file;
  }
  write(root_ / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Down\"\n");
  EXPECT_EQ(find_downloads_folder(), std::optional<fs::path>(root_ / "Down"));
  ::setenv("HOME", restore_home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace lumarello::platform
