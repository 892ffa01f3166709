#include "lib/text/encoding.hpp"

#include <gtest/gtest.h>

namespace orvane::text {
namespace {

TEST(Utf8, ValidityAndLossyDecoding) {
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // truncated
  EXPECT_EQ(utf8_lossy("a\xffz"), "a\xef\xbf\xbdz");
}

TEST(Utf16, RoundTripsAndIgnoresOddTrailingByte) {
  std::string text = "Ubuntu-22.04 \xd7\xa9 \xf0\x9f\x98\x80";
  auto units = utf8_to_utf16le(text);
  EXPECT_EQ(utf16le_to_utf8_lossy(units), text);
  units.push_back(0x41);
  EXPECT_EQ(utf16le_to_utf8_lossy(units), text);
  const std::uint8_t lone_surrogate[] = {0x00, 0xD8, 0x41, 0x00};
  EXPECT_EQ(utf16le_to_utf8_lossy(lone_surrogate), "\xef\xbf\xbd" "A");
}

TEST(Base64, EncodesAndDecodesStrictly) {
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    auto enc = base64_encode(bytes_of(s));
    auto dec = base64_decode(enc);
    ASSERT_TRUE(dec) << enc;
    EXPECT_EQ(std::string(dec->begin(), dec->end()), s);
  }
  EXPECT_EQ(base64_encode(bytes_of("foob")), "Zm9vYg==");
  EXPECT_FALSE(base64_decode("Zm9vYh=="));  // non-zero unused bits
  EXPECT_FALSE(base64_decode("Zm9vYg"));    // unpadded
  EXPECT_FALSE(base64_decode("Zm9v\nYg=="));
  EXPECT_FALSE(base64_decode("Zm-_"));      // url alphabet
  EXPECT_FALSE(base64_decode("=Zm9"));
}

}  // namespace
}  // namespace orvane::text
