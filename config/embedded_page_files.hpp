// The page's files compiled into the program, decoded on each request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/page_files_table.hpp"
#include "webshell/context.hpp"

namespace lumarello {

class EmbeddedPageFiles final : public webshell::PageAssets {
 public:
  EmbeddedPageFiles(std::span<const EmbeddedPageEntry> table, std::vector<std::string> global_digests);
  // The generated table and PAGE_SCRIPT_DIGEST.
  static EmbeddedPageFiles compiled_in();

  std::optional<std::vector<std::uint8_t>> get_page_file(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_page_files() const override;
  std::vector<std::string> page_digests(std::string_view path) const override;

 private:
  std::span<const EmbeddedPageEntry> table_;
  std::vector<std::string> global_digests_;
};

// Decodes one whole Brotli stream; nullopt when the stream is corrupt.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stored);

}  // namespace lumarello
