#include "lib/windows/system_random.hpp"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace orvane::windows {

bool fill_system_random(std::span<std::uint8_t> out) {
  // One call takes at most a ULONG's worth of bytes.
  constexpr std::size_t kMaxChunk = std::numeric_limits<ULONG>::max();
  while (!out.empty()) {
    const std::size_t n = std::min(out.size(), kMaxChunk);
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    out = out.subspan(n);
  }
  return true;
}

}  // namespace orvane::windows
