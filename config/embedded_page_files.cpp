/*
 * Serves page files from a generated table of compressed entries. A lookup scans the table for an
 * exact path match and decompresses that entry on every request, while a listing returns the
 * stored compressed bytes as they are. Every path reports the same digest list that was given at
 * construction.
 */
#include "config/embedded_page_files.hpp"

#include <brotli/decode.h>

namespace lumarello {

EmbeddedPageFiles::EmbeddedPageFiles(std::span<const EmbeddedPageEntry> table, std::vector<std::string> global_digests)
    : table_(table), global_digests_(std::move(global_digests)) {}

EmbeddedPageFiles EmbeddedPageFiles::compiled_in() {
  return EmbeddedPageFiles(std::span<const EmbeddedPageEntry>(kEmbeddedPageTable, kEmbeddedPageCount),
                           {std::string(kPageScriptDigest)});
}

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stored) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  // Start at the stored length and grow as the stream asks for room.
  std::vector<std::uint8_t> out(stored.size() < 64 ? 64 : stored.size());
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  std::size_t written = 0;
  BrotliDecoderResult result;
  // Each pass gives the decoder the unused tail of out; when it needs more output, out doubles and
  // the loop resumes where it stopped, e.g. 64 -> 128 -> 256 bytes.
  for (;;) {
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    break;
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that ends early, or that leaves unread input after its end, counts as corrupt, so
  // trailing bytes are rejected rather than ignored.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::vector<std::uint8_t>> EmbeddedPageFiles::get_page_file(std::string_view path) const {
  for (const auto& entry : table_) {
    // A missing path and a corrupt entry both yield nullopt, so callers cannot tell them apart.
    if (entry.path == path) return decode_brotli_stream({entry.data, entry.size});
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedPageFiles::list_page_files() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> files;
  for (const auto& entry : table_)
    files.emplace_back(entry.path, std::span<const std::uint8_t>(entry.data, entry.size));
  return files;
}

std::vector<std::string> EmbeddedPageFiles::page_digests(std::string_view) const {
  // No per-page digests are recorded; every page gets the global ones.
  return global_digests_;
}

}  // namespace lumarello
