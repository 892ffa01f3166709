/*
 * Checks utf8_text_prefix with a table of byte strings: whole text, text cut inside its last
 * character, and bytes that cannot be sent as text.
 */
#include "shell/channel_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::shell {
namespace {

// Copies by the string's length, so a NUL inside it reaches the function.
std::optional<std::size_t> prefix_of(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return utf8_text_prefix(bytes);
}

TEST(Utf8TextPrefix, TextIsSentAsTextAndAnIncompleteLastCharacterWaits) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> want;
  };
  // A cut character is left out of the count: "ab" plus two bytes of a three-byte character gives
  // 2. The stray continuation case splits its literal because "\x80b" would be read as one longer
  // hex escape.
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii with escapes", "\x1b[31mred\x1b[0m\r\n", 14},
      {"complete multibyte", "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80", 15},
      {"cut after a two-byte lead", "ab\xc3", 2},
      {"cut inside a three-byte character", "ab\xe2\x9c", 2},
      {"cut inside a four-byte character", "ab\xf0\x9f\x98", 2},
      {"NUL byte", std::string("a\0b", 3), std::nullopt},
      {"stray continuation byte",
       "a\x80"
       "b",
       std::nullopt},
      {"invalid lead byte", "a\xff", std::nullopt},
      {"continuation of an earlier batch", "\x98\x80 rest", std::nullopt},
      {"invalid before the end", "\xc3(ab", std::nullopt},
      {"overlong lead at the end", "ab\xc0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(prefix_of(c.bytes), c.want) << c.name;
}

}  // namespace
}  // namespace orvane::shell
