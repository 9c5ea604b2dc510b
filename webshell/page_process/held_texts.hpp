// Long reply texts that reached the page process ahead of the reply naming them, held until the
// page takes them. A page that never takes its texts must not grow the process without bound: the
// texts held together are capped in bytes and in count, and a text not taken within a short time
// is dropped. The ids of dropped texts are remembered (a bounded number of them), so that a page
// asking late hears why instead of waiting for a text that will never come.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace webshell {

template <typename Text>
class HeldTexts {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t bytes;
    std::size_t count;
    Clock::duration keep;  // how long a text waits to be taken
  };

  // What asking for a text gives: the text, or why it is gone, or neither (it has not come yet).
  struct Taken {
    std::optional<Text> text;
    std::string refusal;
  };

  explicit HeldTexts(Limits limits) : limits_(limits) {}

  // Holds the text under id; false when it would take the held texts beyond a limit, and the text
  // is then dropped (a later take of id says so).
  bool put(const std::string& id, Text text, std::size_t size, Clock::time_point now) {
    expire(now);
    if (size > limits_.bytes - held_bytes_)
      return forget(id, "more than " + mib(limits_.bytes) + " of reply texts held");
    if (held_.size() >= limits_.count) {
      return forget(id, "more than " + std::to_string(limits_.count) + " reply texts held");
    }
    if (auto old = held_.find(id); old != held_.end()) {
      held_bytes_ -= old->second.size;
      held_.erase(old);
    }
    held_.emplace(id, Entry{std::move(text), size, now});
    held_bytes_ += size;
    arrivals_.emplace_back(now, id);
    return true;
  }

  Taken take(const std::string& id, Clock::time_point now) {
    expire(now);
    Taken taken;
    if (auto found = held_.find(id); found != held_.end()) {
      held_bytes_ -= found->second.size;
      taken.text.emplace(std::move(found->second.text));
      held_.erase(found);
    } else if (auto gone = dropped_.find(id); gone != dropped_.end()) {
      taken.refusal = "Invalid message: the reply text was dropped: " + gone->second;
    }
    return taken;
  }

  // Drops the texts that have waited longer than they may.
  void expire(Clock::time_point now) {
    while (!arrivals_.empty() && now - arrivals_.front().first >= limits_.keep) {
      auto [arrived, id] = std::move(arrivals_.front());
      arrivals_.pop_front();
      auto found = held_.find(id);
      // A text taken already, or held again under its id later, is not this arrival's.
      if (found == held_.end() || found->second.arrived != arrived) continue;
      held_bytes_ -= found->second.size;
      held_.erase(found);
      forget(id, "it was not taken within " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits_.keep).count()) + " s");
    }
  }

  void clear() {
    held_.clear();
    arrivals_.clear();
    dropped_.clear();
    dropped_order_.clear();
    held_bytes_ = 0;
  }

  bool empty() const { return held_.empty(); }
  std::size_t held_bytes() const { return held_bytes_; }
  std::size_t held_count() const { return held_.size(); }

 private:
  struct Entry {
    Text text;
    std::size_t size;
    Clock::time_point arrived;
  };

  // As many dropped ids as are remembered; a page asking later than that hears the text never came.
  static constexpr std::size_t kRememberedDrops = 1024;

  static std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

  bool forget(const std::string& id, std::string why) {
    if (dropped_.insert_or_assign(id, std::move(why)).second) dropped_order_.push_back(id);
    while (dropped_order_.size() > kRememberedDrops) {
      dropped_.erase(dropped_order_.front());
      dropped_order_.pop_front();
    }
    return false;
  }

  Limits limits_;
  std::map<std::string, Entry> held_;
  std::deque<std::pair<Clock::time_point, std::string>> arrivals_;  // in the order they came
  std::map<std::string, std::string> dropped_;                      // id -> why
  std::deque<std::string> dropped_order_;
  std::size_t held_bytes_ = 0;
};

}  // namespace webshell
