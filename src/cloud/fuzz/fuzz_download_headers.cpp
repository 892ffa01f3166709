// A downloaded vault's header lines (split at line feeds): any bytes give a version, an author
// that is valid UTF-8, and a method of visible ASCII.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/service_answers.hpp"
#include "lib/text/encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::cloudsync;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end == std::string_view::npos ? text.size() : end + 1));
    text.remove_prefix(lines.back().size());
  }
  const DownloadHeaders headers = read_download_headers(lines);
  if (!orvane::text::is_valid_utf8(headers.updated_by)) std::abort();
  for (unsigned char c : headers.encryption)
    if (c != '\t' && (c < 0x20 || c >= 0x7f)) std::abort();
  return 0;
}
