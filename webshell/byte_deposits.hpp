// Bytes the page hands over ahead of a call. The page posts large bytes (a picture's pixels) as
// the body of a request to its own scheme, which keeps them here and answers an id; the page's
// next own call names them as {"__lumarelloDeposit": id} where the bytes belong, and the bridge
// puts the bytes there before the command reads its arguments. Carrying them that way skips the
// engine's script messages, which would turn every byte into a member of an object.
//
// A deposit is taken at most once, and every deposit still held is dropped when the window's next
// own call is read (whether it names them or not), when its document changes, or with the view,
// so a page that posts and never calls holds nothing for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/page_process/hand_bytes.hpp"
#include "webshell/shell.hpp"

namespace webshell {

inline constexpr const char* kDepositKey = "__lumarelloDeposit";

// The program's own commands (not "plugin:" or "shell:"): only their calls take deposits, and
// the window's later calls wait while one of them is open.
inline bool is_own_command(std::string_view name) {
  return !name.starts_with("plugin:") && !name.starts_with("shell:");
}

// The page's own bridge holds one deposit per bytes value of one call; a page that posts many
// more without calling is refused rather than kept.
inline constexpr std::size_t kMaxDeposits = kMaxHeldDeposits;

class ByteDeposits {
 public:
  // limit: the most bytes held at once, all deposits together; count: the most deposits held.
  explicit ByteDeposits(std::size_t limit, std::size_t count = kMaxDeposits) : limit_(limit), count_(count) {}

  // Keeps the bytes and answers the id they are claimed by, or the refusal text when they would
  // take the bytes held beyond the limit or the deposits beyond their count.
  Result<std::string> put(std::vector<std::uint8_t> bytes);

  // Replaces each {"__lumarelloDeposit": id} in the arguments with its bytes (a JSON binary) and
  // drops every deposit, named or not. The refusal text when an id is not held (never deposited,
  // taken already or dropped); the call is then to be refused.
  std::optional<std::string> claim(Json& args);

  void drop();
  std::size_t held_bytes() const { return held_bytes_; }
  std::size_t held_count() const { return held_.size(); }
  // How many more bytes may be put now; a road reads no more than this of a body.
  std::size_t room() const { return limit_ - held_bytes_; }
  // The refusal of bytes beyond the limit; it names the limit, whatever is held already.
  std::string too_many_bytes() const;

 private:
  std::size_t limit_;
  std::size_t count_;
  std::size_t held_bytes_ = 0;  // kept with every change: a put must not walk what is held
  std::uint64_t counter_ = 0;
  std::map<std::string, std::vector<std::uint8_t>> held_;
};

}  // namespace webshell
