/*
 * Upper-cases a UTF-8 id with ICU's full mappings, where one letter may become several; if ICU
 * reports an error, the id comes back unchanged.
 */
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>
#include <string>

#include "credentials/credential_store.hpp"

namespace orvane::credentials {

std::string upper_case_id(std::string_view id) {
  if (id.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: the same mapping whatever the user's language (no Turkish dotted I).
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return std::string(id);
  // Leaves room for growth: a 2-byte id gets 14 bytes. Should that fall short, ICU puts the needed
  // length in `n` and the second attempt uses it.
  std::string out(id.size() * 3 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<int32_t>(out.size()), id.data(),
                                     static_cast<int32_t>(id.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(id);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(id);
}

}  // namespace orvane::credentials
