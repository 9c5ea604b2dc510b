/*
 * Encodes bytes to padded base64 and decodes it back strictly, through lookup tables built at
 * compile time. Encoding writes whole 3-byte groups through a 4096-entry table that gives two
 * characters per 12 bits, then pads the last one or two bytes. Decoding maps each character
 * through a 256-entry table and searches for the bad symbol only in a group that holds one. It
 * then checks the tail's symbols, length, padding and unused low bits in that order, so each fault
 * gets its own error text.
 */
#include "commands/base64.hpp"

#include <array>

namespace lumarello::commands {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Every real symbol value is below 64, so this marker is the only table value with the high bit
// set.
constexpr std::uint8_t kNotASymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotASymbol);
  // Characters outside the alphabet, '=' among them, keep kNotASymbol.
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

// Two output characters for every 12 bits of input.
constexpr std::array<std::uint16_t, 4096> make_pair_table() {
  std::array<std::uint16_t, 4096> table{};
  for (unsigned i = 0; i < 4096; ++i) {
    // The index splits into two 6-bit values: i = 65 gives kAlphabet[1] twice, "BB".
    const auto first = static_cast<unsigned char>(kAlphabet[i >> 6]);
    const auto second = static_cast<unsigned char>(kAlphabet[i & 63]);
    // Stored in memory order: first character first.
    table[i] = static_cast<std::uint16_t>(first | (second << 8));
  }
  return table;
}
constexpr auto kPairs = make_pair_table();

webshell::Error invalid_symbol(std::string_view text, std::size_t offset) {
  return {"Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
          std::to_string(offset) + "."};
}

}  // namespace

void append_base64(std::string& text, std::span<const std::uint8_t> bytes) {
  const std::size_t start = text.size();
  const std::size_t groups = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  // Four characters per started 3-byte group: 5 bytes are one group plus a rest of 2, so 8
  // characters. Resizing first lets the loop write through a raw pointer.
  text.resize(start + (groups + (rest != 0 ? 1 : 0)) * 4);
  char* out = text.data() + start;
  const std::uint8_t* in = bytes.data();
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
    // The top and bottom 12 bits each index kPairs: 'M','a','n' (0x4D616E) gives 0x4D6 -> "TW" and
    // 0x16E -> "Fu", so "TWFu".
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    const std::uint16_t high = kPairs[v >> 12];
    const std::uint16_t low = kPairs[v & 0xFFF];
    // The low byte holds the first character, matching the table's packing.
    out[0] = static_cast<char>(high & 0xFF);
    out[1] = static_cast<char>(high >> 8);
    out[2] = static_cast<char>(low & 0xFF);
    out[3] = static_cast<char>(low >> 8);
  }
  // One leftover byte fills the first symbol and the top 2 bits of the second, whose low 4 bits
  // stay zero, as decode_base64 requires.
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{in[0]} << 16;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = '=';
    out[3] = '=';
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = '=';
  }
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string text;
  append_base64(text, bytes);
  return text;
}

webshell::Result<Bytes> decode_base64(std::string_view text) {
  // The run of "=" at the end is the padding; every "=" before it is out of place.
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  // Every trailing '=' counts: "QQ==" gives 2 symbols and a padding of 2.
  const std::size_t padding = text.size() - symbols;

  const std::size_t whole_groups = symbols / 4;
  const std::size_t tail = symbols % 4;
  // Three bytes per whole group plus one fewer than the tail's symbols: "QQ==" needs 0 + 1 = 1
  // byte. A tail of 1 allocates nothing here and is refused below.
  Bytes bytes(whole_groups * 3 + (tail == 0 ? 0 : tail - 1));
  std::uint8_t* out = bytes.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t g = 0; g < whole_groups; ++g, in += 4, out += 3) {
    const std::uint8_t a = kDecode[in[0]];
    const std::uint8_t b = kDecode[in[1]];
    const std::uint8_t c = kDecode[in[2]];
    const std::uint8_t d = kDecode[in[3]];
    if (((a | b | c | d) & 0x80) != 0) {  // only the marker has the high bit
      // Only a flagged group is searched symbol by symbol, so the error names the first bad offset
      // in it.
      for (std::size_t k = 0; k < 4; ++k) {
        if (kDecode[in[k]] == kNotASymbol) return invalid_symbol(text, g * 4 + k);
      }
    }
    const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    out[0] = static_cast<std::uint8_t>(v >> 16);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v);
  }

  const std::size_t tail_start = whole_groups * 4;
  // A '=' before the trailing run fails here or in the group loop, since it decodes to
  // kNotASymbol.
  for (std::size_t k = tail_start; k < symbols; ++k) {
    if (kDecode[static_cast<unsigned char>(text[k])] == kNotASymbol) return invalid_symbol(text, k);
  }
  // A single symbol carries only 6 bits, less than one byte, so no encoder writes it.
  if (tail == 1) return webshell::Error{"Invalid input length: " + std::to_string(symbols)};
  const std::size_t expected_padding = tail == 0 ? 0 : 4 - tail;
  // Both "QQ=" and an unpadded "QQ" fail here, because two tail symbols need exactly two '='.
  if (padding != expected_padding) return webshell::Error{"Invalid padding"};
  if (tail == 0) return bytes;

  // "QQ==" packs 16 and 16 into v = 1040. Its low 4 spare bits are 0, and 1040 >> 4 = 65, the byte
  // 'A'; "QR==" leaves v = 1041 and is refused.
  std::uint32_t v = 0;
  for (std::size_t k = tail_start; k < symbols; ++k) {
    v = (v << 6) | kDecode[static_cast<unsigned char>(text[k])];
  }
  // Two symbols carry one byte and four spare bits; three carry two bytes and two spare bits.
  const unsigned spare_bits = tail == 2 ? 4 : 2;
  if ((v & ((1u << spare_bits) - 1)) != 0) {
    const std::size_t last = symbols - 1;
    return webshell::Error{"Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                           ", offset " + std::to_string(last) + "."};
  }
  v >>= spare_bits;
  if (tail == 2) {
    // out already points past the whole groups, where the one or two tail bytes belong.
    out[0] = static_cast<std::uint8_t>(v);
  } else {
    out[0] = static_cast<std::uint8_t>(v >> 8);
    out[1] = static_cast<std::uint8_t>(v);
  }
  return bytes;
}

}  // namespace lumarello::commands
