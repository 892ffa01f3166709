#include "shell/channel_text.hpp"

#include <glib.h>

namespace orvane::shell {

namespace {

// Length of the UTF-8 sequence that `lead` starts, or 0 when it cannot start one.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<std::size_t> utf8_text_prefix(std::span<const std::uint8_t> bytes) {
  const char* begin = reinterpret_cast<const char*>(bytes.data());
  const char* end = nullptr;
  // With an explicit length, NUL bytes count as invalid: a GVariant string cannot hold them.
  if (g_utf8_validate(begin, static_cast<gssize>(bytes.size()), &end)) return bytes.size();
  const std::size_t valid = static_cast<std::size_t>(end - begin);
  const std::size_t rest = bytes.size() - valid;
  const std::size_t need = sequence_length(bytes[valid]);
  if (need == 0 || rest >= need) return std::nullopt;
  for (std::size_t i = valid + 1; i < bytes.size(); ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return std::nullopt;
  }
  return valid;
}

}  // namespace orvane::shell
