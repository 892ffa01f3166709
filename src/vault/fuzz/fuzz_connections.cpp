// The decrypted connections text: any bytes must give a list or a message, and a list read must be
// written back into a text that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vault/vault_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = orvane::vault::parse_connections_text(text);
  if (!list) {
    if (list.error().empty()) std::abort();
    return 0;
  }
  std::string written = orvane::vault::connections_text(*list);
  auto again = orvane::vault::parse_connections_text(written);
  if (!again || *again != *list) std::abort();
  if (orvane::vault::connections_text(*again) != written) std::abort();
  return 0;
}
