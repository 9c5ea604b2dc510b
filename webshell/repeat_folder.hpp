// Folds runs of one repeated log line into the line and a count: anything that can make the
// program log at will (a bus client calling a menu method, a page posting refused bytes) then
// costs one line per run instead of one line per call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace webshell {

class RepeatFolder {
 public:
  // What to print before the line, if anything: the count of the run the line ends. Sets print to
  // whether the line itself is to be printed (false when it repeats the one before it).
  std::optional<std::string> take(const std::string& line, bool& print) {
    if (line == last_ && !last_.empty()) {
      ++repeats_;
      print = false;
      return std::nullopt;
    }
    std::optional<std::string> ended = flush();
    last_ = line;
    print = true;
    return ended;
  }

  // The count line of the run still open, if any repeats were folded; the run then starts afresh,
  // so one more repeat prints a new count later.
  std::optional<std::string> flush() {
    if (repeats_ == 0) return std::nullopt;
    std::string text = "(the line above was repeated " + std::to_string(repeats_) +
                       (repeats_ == 1 ? " more time)" : " more times)");
    repeats_ = 0;
    return text;
  }

  bool pending() const { return repeats_ != 0; }

 private:
  std::string last_;
  std::size_t repeats_ = 0;
};

}  // namespace webshell
