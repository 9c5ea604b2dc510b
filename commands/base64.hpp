// Standard base64 (the A-Z a-z 0-9 + / alphabet), always padded, on one line; decoding is
// strict and refuses anything an encoder would not have written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/bytes.hpp"
#include "webshell/result.hpp"

namespace lumarello::commands {

std::string encode_base64(std::span<const std::uint8_t> bytes);

// Appends the encoding to `text`, so a prefix and the encoding can share one string.
void append_base64(std::string& text, std::span<const std::uint8_t> bytes);

// The decoded bytes, or one of the decoder's texts:
//   "Invalid symbol <byte>, offset <n>."       a character outside the alphabet, or "="
//                                              where no padding may stand
//   "Invalid input length: <count>"            a count of symbols that no encoding has
//   "Invalid padding"                          missing, surplus or misplaced padding
//   "Invalid last symbol <byte>, offset <n>."  unused low bits of the last symbol not zero
// Offsets count characters of the text from 0. No white space or line break is allowed.
webshell::Result<Bytes> decode_base64(std::string_view text);

}  // namespace lumarello::commands
