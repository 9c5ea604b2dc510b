/*
 * Calls the file commands directly with their argument lists and checks each CommandReply. Its
 * text is the answered path or data URL on success and the error message on failure. Each test
 * gets a fresh home folder with HOME and XDG_CONFIG_HOME pointed into it, so folder lookups read
 * only what the test writes there. Most tests end by listing the folder to show that failures
 * leave no stray or partial files. Tests that change process-wide state, such as the working
 * folder, the file size limit or a signal handler, put it back or confine it to a child process.
 */
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "commands/file_commands.hpp"
#include "test_support.hpp"

namespace lumarello::commands {
namespace {

namespace fs = std::filesystem;
using test::folder_entries;
using test::read_file;
using test::write_file;

const std::string kAbcUrl = "data:image/png;base64,YWJj";  // the bytes "abc"

// A home folder of its own, with the XDG configuration inside it.
class TemporaryHome : public testing::Test {
 protected:
  test::TempFolder home_;
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  test::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_ / ".config").string()};

  // XDG_CONFIG_HOME points at home/.config, so this is the file that save_png_from_data_url reads
  // to find its folders.
  void write_user_dirs(const std::string& lines) {
    fs::create_directories(home_ / ".config");
    write_file(home_ / ".config/user-dirs.dirs", lines);
  }
};

using SavePngToPath = TemporaryHome;

TEST_F(SavePngToPath, WritesTheBytesAndAnswersThePath) {
  const std::string target = (home_ / "shot.png").string();
  const CommandReply first = save_png_to_path({kAbcUrl, target});
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.text, target);
  EXPECT_EQ(read_file(target), "abc");

  // A JPEG payload is written as it is; a second save replaces the first.
  const CommandReply second = save_png_to_path({"data:image/jpeg;base64,/9j/4A==", target});
  // The payload's media type is not checked against the .png name; the bytes are written as
  // decoded.
  EXPECT_EQ(second.text, target);
  EXPECT_EQ(read_file(target), "\xFF\xD8\xFF\xE0");

  // An empty payload is refused and the file keeps the last picture.
  const CommandReply empty = save_png_to_path({"data:image/png;base64,", target});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.text, "Image data is empty.");
  EXPECT_EQ(read_file(target), "\xFF\xD8\xFF\xE0");
  // Only the target exists, so no temporary file was left beside it.
  EXPECT_EQ(folder_entries(home_.path()), std::vector<std::string>{"shot.png"});
}

TEST_F(SavePngToPath, RelativePathLandsInTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(home_.path());
  // The reply is the path as given, not made absolute.
  const CommandReply reply = save_png_to_path({kAbcUrl, "bare.png"});
  // Restored before any check, so that later tests run in the folder they expect.
  fs::current_path(before);
  EXPECT_EQ(reply.text, "bare.png");
  EXPECT_EQ(read_file(home_ / "bare.png"), "abc");
}

TEST_F(SavePngToPath, FailuresWriteNothing) {
  fs::create_directories(home_ / "folder");
  struct Case {
    std::string data_url;
    std::string path;
    std::string error;
  };
  // Each error is either a fixed text or "Failed to save PNG: " plus the system's text, so error 2
  // (a missing parent folder) and error 21 (a directory as the target) read in the system's own
  // words.
  const Case cases[] = {
      {"no comma here", (home_ / "a.png").string(), "Invalid image data URL."},
      {"data:image/png;base64,iVBOR w0KGgo=", (home_ / "a.png").string(),
       "Failed to decode PNG data: Invalid symbol 32, offset 5."},
      {"data:image/png;base64,YWJj\n", (home_ / "a.png").string(),
       "Failed to decode PNG data: Invalid symbol 10, offset 4."},
      {"data:image/png;base64,YWI", (home_ / "a.png").string(), "Failed to decode PNG data: Invalid padding"},
      // What the engine hands over for a picture it cannot export.
      {"data:,", (home_ / "a.png").string(), "Image data is empty."},
      {"data:image/png;base64,", (home_ / "a.png").string(), "Image data is empty."},
      {kAbcUrl, (home_ / "missing/a.png").string(), "Failed to save PNG: No such file or directory (os error 2)"},
      {kAbcUrl, (home_ / "folder").string(), "Failed to save PNG: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    const CommandReply reply = save_png_to_path({c.data_url, c.path});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, c.error);
  }
  // Nothing was created, and nothing was written into the directory that served as a target.
  EXPECT_EQ(folder_entries(home_.path()), std::vector<std::string>{"folder"});
  EXPECT_TRUE(folder_entries(home_ / "folder").empty());
}

// A save that fails part-way (here: the file size limit) keeps the picture that was there
// and leaves no partial file beside it.
TEST_F(SavePngToPath, FailedWriteKeepsTheOldPicture) {
  const fs::path target = home_ / "keep.png";
  write_file(target, "the old picture");
  // 40000 base64 symbols with no padding decode to 40000 / 4 * 3 = 30000 bytes, well over the
  // 10000-byte limit set below.
  const std::string big_url = "data:image/png;base64," + std::string(40000, 'A');  // 30000 zero bytes

  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Going past the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with EFBIG (error 27) instead.
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved limit can be restored afterwards.
  small.rlim_cur = 10000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit and the handler are put back right after the call, before any check, so later tests
  // do not run under them.
  const CommandReply reply = save_png_to_path({big_url, target.string()});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "Failed to save PNG: File too large (os error 27)");
  EXPECT_EQ(read_file(target), "the old picture");
  // No partial copy of the 30000 bytes remains under any name.
  EXPECT_EQ(folder_entries(home_.path()), std::vector<std::string>{"keep.png"});
}

// A path that holds a NUL names no file at all: the system would take only the part before it.
TEST_F(SavePngToPath, PathsWithANulNameNoFile) {
  fs::create_directories(home_ / "Pictures");
  write_file(home_ / "here.png", "a picture");
  const std::string nul(1, '\0');
  const std::string cut = (home_ / "cut.png").string();
  // The NUL and the "junk" after it make this EINVAL (22) rather than a save to cut.png.
  const CommandReply to_path = save_png_to_path({kAbcUrl, cut + nul + "junk"});
  EXPECT_FALSE(to_path.ok);
  EXPECT_EQ(to_path.text, "Failed to save PNG: Invalid argument (os error 22)");
  const CommandReply to_pictures = save_png_from_data_url({kAbcUrl, "cut.png" + nul + "junk"});
  EXPECT_FALSE(to_pictures.ok);
  EXPECT_EQ(to_pictures.text, "Failed to save PNG: Invalid argument (os error 22)");
  // The loader gives its usual not-a-file text rather than reading here.png.
  const CommandReply load = load_image_file_as_data_url({(home_ / "here.png").string() + nul + ".txt"});
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.text, "Dropped path is not a file.");
  EXPECT_EQ(folder_entries(home_.path()), (std::vector<std::string>{"Pictures", "here.png"}));
  EXPECT_TRUE(folder_entries(home_ / "Pictures").empty());
}

// Runs the save in a child process, so that a save that waits forever fails the test (the
// child's alarm ends it) instead of holding it.
std::string save_in_child(const std::string& path) {
  // SIGALRM's default action ends the child, so a save that hangs stops after 60 seconds instead
  // of holding the test.
  return test::run_in_child([&] {
    ::alarm(60);
    const CommandReply reply = save_png_to_path({kAbcUrl, path});
    // The "ok: " prefix keeps a successful save from ever matching an error text.
    return (reply.ok ? "ok: " : "") + reply.text;
  });
}

TEST_F(SavePngToPath, RefusesAPipeWithoutWaitingOnIt) {
  const fs::path pipe = home_ / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Nobody reads the pipe: a plain open would wait for a reader forever.
  EXPECT_EQ(save_in_child(pipe.string()), "Failed to save PNG: Invalid argument (os error 22)");
  // Somebody reads it: still refused, and nothing reaches the reader.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  // The read end was opened with O_NONBLOCK because a blocking open waits for a writer.
  ASSERT_GE(reader, 0);
  EXPECT_EQ(save_in_child(pipe.string()), "Failed to save PNG: Invalid argument (os error 22)");
  char byte;
  // Zero (end of file, no writer) and -1 (nothing to read) both mean that no byte was sent.
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  // A link to the pipe is the pipe.
  fs::create_symlink(pipe, home_ / "link.png");
  EXPECT_EQ(save_in_child((home_ / "link.png").string()), "Failed to save PNG: Invalid argument (os error 22)");
  // Neither the pipe nor the link was replaced by a regular file.
  EXPECT_EQ(folder_entries(home_.path()), (std::vector<std::string>{"link.png", "pipe.png"}));
}

using SavePngFromDataUrl = TemporaryHome;

TEST_F(SavePngFromDataUrl, PicksPicturesThenDownloads) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // made under the home folder
    std::string user_dirs;             // user-dirs.dirs, when there is one
    std::string written;               // expected folder, under the home folder
  };
  // An entry equal to $HOME, with or without a trailing slash, turns Pictures off even when a
  // Pictures folder exists. An entry naming a folder that does not exist falls through to the
  // download entry, not to the usual Pictures folder. The comment line in user-dirs.dirs does not
  // disturb reading the entries.
  const Case cases[] = {
      {"usual Pictures", {"Pictures", "Downloads"}, "", "Pictures"},
      {"named Pictures", {"Bilder", "Pictures"}, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder"},
      {"absolute entry", {"p"}, "XDG_PICTURES_DIR=\"" + home_.path().string() + "/p\"\n", "p"},
      {"no Pictures", {"Downloads"}, "", "Downloads"},
      {"Pictures turned off", {"Pictures", "Downloads"}, "XDG_PICTURES_DIR=\"$HOME\"\n", "Downloads"},
      {"Pictures turned off, with a slash", {"Pictures", "Downloads"}, "XDG_PICTURES_DIR=\"$HOME/\"\n", "Downloads"},
      {"named Pictures missing",
       {"Pictures", "Dl"},
       "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n",
       "Dl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything under home is removed between cases, .config included, so one case's
    // user-dirs.dirs does not carry into the next.
    for (const auto& entry : folder_entries(home_.path())) fs::remove_all(home_ / entry);
    for (const auto& folder : c.folders) fs::create_directories(home_ / folder);
    if (!c.user_dirs.empty()) write_user_dirs(c.user_dirs);
    const std::string expected = (home_ / c.written / "lumarello_capture.png").string();
    // With no file name, the file is lumarello_capture.png in the chosen folder.
    const CommandReply reply = save_png_from_data_url({kAbcUrl, std::nullopt});
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(reply.text, expected);
    EXPECT_EQ(read_file(expected), "abc");
  }
}

TEST_F(SavePngFromDataUrl, JoinsTheGivenName) {
  fs::create_directories(home_ / "Pictures/sub");
  test::TempFolder elsewhere;
  const std::string pictures = (home_ / "Pictures").string();
  struct Case {
    std::string name;
    std::string written;
  };
  // A relative name may reach into a subfolder, an absolute one replaces the folder outright, and
  // saving under the same name again overwrites the file.
  const Case cases[] = {
      {"mine.png", pictures + "/mine.png"},
      {"sub/in-sub.png", pictures + "/sub/in-sub.png"},
      {(elsewhere / "other.png").string(), (elsewhere / "other.png").string()},  // absolute: replaces the folder
      {"mine.png", pictures + "/mine.png"},                                      // again: replaced
  };
  for (const Case& c : cases) {
    const CommandReply reply = save_png_from_data_url({kAbcUrl, c.name});
    EXPECT_EQ(reply.text, c.written);
    EXPECT_EQ(read_file(c.written), "abc");
  }

  // An empty name names the folder itself.
  const CommandReply empty = save_png_from_data_url({kAbcUrl, ""});
  EXPECT_FALSE(empty.ok);
  // Joining an empty name leaves the Pictures folder itself as the target, which fails with EISDIR
  // (21).
  EXPECT_EQ(empty.text, "Failed to save PNG: Is a directory (os error 21)");

  // An empty payload is refused; the earlier file of that name stays as it was.
  const CommandReply nothing = save_png_from_data_url({"data:,", std::string("mine.png")});
  EXPECT_FALSE(nothing.ok);
  EXPECT_EQ(nothing.text, "Image data is empty.");
  EXPECT_EQ(read_file(pictures + "/mine.png"), "abc");
}

TEST_F(SavePngFromDataUrl, WithoutEitherFolder) {
  // The invalid URL is reported even though no folder exists, so the payload is decoded before any
  // folder is looked for.
  EXPECT_EQ(save_png_from_data_url({kAbcUrl, std::nullopt}).text, "Could not find Pictures or Downloads folder.");
  // Decoding comes first.
  EXPECT_EQ(save_png_from_data_url({"nothing", std::nullopt}).text, "Invalid image data URL.");
}

TEST_F(SavePngFromDataUrl, FolderThatIsNotTextIsAnsweredWithReplacementCharacters) {
  // 0xFF cannot appear in UTF-8, so the reply shows U+FFFD (EF BF BD) in its place, while the file
  // still goes to the folder's real bytes.
  const std::string odd = "Bild\xFF";
  fs::create_directories(home_ / odd);
  write_user_dirs("XDG_PICTURES_DIR=\"$HOME/" + odd + "\"\n");
  const CommandReply reply = save_png_from_data_url({kAbcUrl, std::nullopt});
  EXPECT_EQ(reply.text, home_.path().string() + "/Bild\xEF\xBF\xBD/lumarello_capture.png");
  EXPECT_EQ(read_file(home_ / odd / "lumarello_capture.png"), "abc");
}

using LoadImageFile = TemporaryHome;

TEST_F(LoadImageFile, AnswersTheFileByItsExtension) {
  struct Case {
    std::string name;
    std::string media_type;
  };
  // Only the last extension counts and case is ignored; jpg and jpeg both answer image/jpeg.
  const Case cases[] = {
      {"a.png", "image/png"}, {"b.PNG", "image/png"},   {"c.JPG", "image/jpeg"}, {"d.jpeg", "image/jpeg"},
      {"e.GIF", "image/gif"}, {"f.webp", "image/webp"}, {"g.Bmp", "image/bmp"},  {"h.txt.png", "image/png"},
  };
  for (const Case& c : cases) {
    write_file(home_ / c.name, "abc");  // the bytes are not examined
    const CommandReply reply = load_image_file_as_data_url({(home_ / c.name).string()});
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, "data:" + c.media_type + ";base64,YWJj") << c.name;
  }
}

TEST_F(LoadImageFile, RefusesWhatItCannotAnswer) {
  fs::create_directories(home_ / "folder.png");
  fs::create_symlink(home_ / "nowhere.png", home_ / "dangling.png");
  write_file(home_ / "empty.png", "");
  for (const char* name : {"noext", ".png", "a.tiff", "a.png.txt", "a.", "a.pngx"}) write_file(home_ / name, "abc");
  struct Case {
    std::string name;
    std::string error;
  };
  const std::string unsupported = "Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.";
  // A directory, a missing file and a dangling link all answer not a file, even with a .png name.
  // A name that is only ".png" counts as having no extension. An empty file with a good extension
  // is refused with its own message.
  const Case cases[] = {
      {"folder.png", "Dropped path is not a file."},
      {"missing.png", "Dropped path is not a file."},
      {"dangling.png", "Dropped path is not a file."},
      {"noext", unsupported},
      {".png", unsupported},
      {"a.tiff", unsupported},
      {"a.png.txt", unsupported},
      {"a.", unsupported},
      {"a.pngx", unsupported},
      {"empty.png", "Image file is empty."},
  };
  for (const Case& c : cases) {
    const CommandReply reply = load_image_file_as_data_url({(home_ / c.name).string()});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, c.error) << c.name;
  }
}

TEST_F(LoadImageFile, UnreadableFileGivesTheSystemText) {
  ::chmod(home_.path().c_str(), 0755);
  // Home can be entered by others while the file stays owner-only, so the read run through
  // test::run_unprivileged reaches the file and is refused with EACCES (13).
  const fs::path secret = home_ / "secret.png";
  write_file(secret, "abc");
  ::chmod(secret.c_str(), 0600);
  const std::string text = test::run_unprivileged([&] { return load_image_file_as_data_url({secret.string()}).text; });
  EXPECT_EQ(text, "Failed to read image file: Permission denied (os error 13)");
}

}  // namespace
}  // namespace lumarello::commands
