// The reader of connections.json: any bytes must give a file or a message, and what it reads must
// be written back into a document that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vault/vault_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = orvane::vault::parse_vault_file(text);
  if (!file) {
    if (file.error().empty()) std::abort();
    return 0;
  }
  std::string written = orvane::vault::serialize_vault_file(*file);
  auto again = orvane::vault::parse_vault_file(written);
  if (!again) std::abort();
  if (orvane::vault::serialize_vault_file(*again) != written) std::abort();
  if (again->encrypted != file->encrypted || again->connections != file->connections) std::abort();
  return 0;
}
