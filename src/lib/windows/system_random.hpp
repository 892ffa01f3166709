#pragma once
#include <cstdint>
#include <span>

namespace orvane::windows {

// Fills `out` from the system's preferred random generator (BCryptGenRandom); false when the
// system refuses, and `out` must not be used then.
bool fill_system_random(std::span<std::uint8_t> out);

}  // namespace orvane::windows
