/*
 * Checks the UTF-8, UTF-16LE and base64 conversions. Three tables of byte strings each drive one
 * parameterized test, and the lambda at the end of a table turns a row's name into the test's
 * name. The tables spell out the expected bytes, so a mistake shared by an encoder and its decoder
 * would still show; the tests after them mostly run values there and back. Malformed input gets as
 * much room as good input, since callers depend on how many bytes are skipped or replaced.
 */
#include "lib/text/encoding.hpp"

#include <gtest/gtest.h>

namespace orvane::text {
namespace {

// One input and what decoding at index 0 must return. `bytes` is a std::string so that a row can
// hold a NUL.
struct DecodeCase {
  const char* name;
  std::string bytes;
  char32_t value;
  // Stays 1 in the rejected rows, however many bytes they hold.
  std::size_t length;
  bool valid;
};

class DecodeUtf8 : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8, DecodesTheFirstSequence) {
  const DecodeCase& c = GetParam();
  auto d = decode_utf8(c.bytes, 0);
  // The casts make a failure print plain numbers.
  EXPECT_EQ(static_cast<std::uint32_t>(d.value), static_cast<std::uint32_t>(c.value));
  EXPECT_EQ(d.length, c.length);
  EXPECT_EQ(d.valid, c.valid);
  // is_valid_utf8 reads the whole string, so a row must not put more valid text after a valid
  // first sequence: the function would return true where this expects false.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid && c.length == c.bytes.size());
}

constexpr char32_t kBad = kReplacementCharacter;

// Many rows sit right at a limit. F4 8F BF BF is the last value accepted and F4 90 80 80, which is
// 0x110000, the first refused. E0 9F BF carries 0x7FF, one below the three-byte minimum, and F0 8F
// BF BF carries 0xFFFF, one below the four-byte minimum.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUtf8,
    testing::Values(
        DecodeCase{"ascii", "A", U'A', 1, true}, DecodeCase{"nul", std::string(1, '\0'), 0, 1, true},
        DecodeCase{"two_bytes", "\xC3\xA9", 0xE9, 2, true}, DecodeCase{"three_bytes", "\xE2\x82\xAC", 0x20AC, 3, true},
        DecodeCase{"four_bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
        DecodeCase{"largest_scalar", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        DecodeCase{"last_before_surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
        DecodeCase{"first_after_surrogates", "\xEE\x80\x80", 0xE000, 3, true},
        // Overlong forms of '/' and of the smallest value of each length.
        DecodeCase{"overlong_two", "\xC0\xAF", kBad, 1, false}, DecodeCase{"overlong_c1", "\xC1\xBF", kBad, 1, false},
        DecodeCase{"overlong_three", "\xE0\x80\xAF", kBad, 1, false},
        DecodeCase{"overlong_three_max", "\xE0\x9F\xBF", kBad, 1, false},
        DecodeCase{"overlong_four", "\xF0\x80\x80\xAF", kBad, 1, false},
        DecodeCase{"overlong_four_max", "\xF0\x8F\xBF\xBF", kBad, 1, false},
        // UTF-16 surrogates written as UTF-8 (CESU) are not scalar values.
        DecodeCase{"high_surrogate", "\xED\xA0\x80", kBad, 1, false},
        DecodeCase{"low_surrogate", "\xED\xBF\xBF", kBad, 1, false},
        DecodeCase{"past_10ffff", "\xF4\x90\x80\x80", kBad, 1, false},
        DecodeCase{"lead_f5", "\xF5\x80\x80\x80", kBad, 1, false},
        DecodeCase{"lead_f8", "\xF8\x88\x80\x80\x80", kBad, 1, false}, DecodeCase{"lead_ff", "\xFF", kBad, 1, false},
        DecodeCase{"stray_continuation", "\x80", kBad, 1, false}, DecodeCase{"truncated_two", "\xC3", kBad, 1, false},
        DecodeCase{"truncated_three", "\xE2\x82", kBad, 1, false},
        DecodeCase{"truncated_four", "\xF0\x9F\x98", kBad, 1, false},
        // A continuation byte that is not one: the next sequence starts at the intruder.
        DecodeCase{"ascii_instead_of_continuation", "\xE2\x28\xA1", kBad, 1, false},
        DecodeCase{"lead_instead_of_continuation", "\xC3\xC3\xA9", kBad, 1, false},
        DecodeCase{"bad_last_continuation", "\xF0\x9F\x98\x41", kBad, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// `utf16le` lists bytes, low byte first: U+20AC is AC 20.
struct Utf16Case {
  const char* name;
  std::string utf8;
  std::vector<std::uint8_t> utf16le;
};

class EncodeUtf16 : public testing::TestWithParam<Utf16Case> {};

TEST_P(EncodeUtf16, WritesUnits) {
  const Utf16Case& c = GetParam();
  // The count is checked by itself as well, because utf8_to_utf16le allocates its buffer from it.
  EXPECT_EQ(utf16_units(c.utf8) * 2, c.utf16le.size());
  EXPECT_EQ(utf8_to_utf16le(c.utf8), c.utf16le);
}

// The largest scalar less 0x10000 is 0xFFFFF, so it reaches the ends of both surrogate ranges,
// DBFF and DFFF. The encoded surrogate gives three replacements: the decoder steps over ED alone,
// then finds A0 and 80 to be stray continuations.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeUtf16,
    testing::Values(Utf16Case{"empty", "", {}}, Utf16Case{"ascii", "Hi", {0x48, 0x00, 0x69, 0x00}},
                    Utf16Case{"bmp", "\xE2\x82\xAC", {0xAC, 0x20}},
                    Utf16Case{"pair", "\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE}},
                    Utf16Case{"largest_scalar", "\xF4\x8F\xBF\xBF", {0xFF, 0xDB, 0xFF, 0xDF}},
                    // Each invalid byte becomes one U+FFFD; a surrogate in the input is never passed on.
                    Utf16Case{"invalid_byte", "a\xFFz", {0x61, 0x00, 0xFD, 0xFF, 0x7A, 0x00}},
                    Utf16Case{"encoded_surrogate", "\xED\xA0\x80", {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}},
                    Utf16Case{"overlong", "\xC0\xAF", {0xFD, 0xFF, 0xFD, 0xFF}},
                    Utf16Case{"truncated", "\xF0\x9F\x98", {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// The opposite direction, with its own rows because a lone surrogate does not survive a round
// trip: it comes back as U+FFFD.
struct Utf16DecodeCase {
  const char* name;
  std::vector<std::uint8_t> utf16le;
  std::string utf8;
};

class DecodeUtf16 : public testing::TestWithParam<Utf16DecodeCase> {};

TEST_P(DecodeUtf16, ReplacesLoneSurrogates) { EXPECT_EQ(utf16le_to_utf8_lossy(GetParam().utf16le), GetParam().utf8); }

// In two_highs the first D83D must not swallow the second, which still pairs with DE00. The
// literals before "A" are split because A would otherwise be read as another hex digit of \xBD.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUtf16,
    testing::Values(Utf16DecodeCase{"pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
                    Utf16DecodeCase{"lone_high",
                                    {0x3D, 0xD8, 0x41, 0x00},
                                    "\xEF\xBF\xBD"
                                    "A"},
                    Utf16DecodeCase{"lone_high_at_end", {0x41, 0x00, 0x3D, 0xD8}, "A\xEF\xBF\xBD"},
                    Utf16DecodeCase{"lone_low",
                                    {0x00, 0xDE, 0x41, 0x00},
                                    "\xEF\xBF\xBD"
                                    "A"},
                    Utf16DecodeCase{"reversed_pair", {0x00, 0xDE, 0x3D, 0xD8}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf16DecodeCase{"two_highs", {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, EncodesEachLength) {
  // Both sides of each change of length: 0x7F takes one byte and 0x80 two, 0x7FF two and 0x800
  // three, 0xFFFF three and 0x10000 four.
  for (char32_t cp : {U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string out;
    append_utf8(out, cp);
    auto d = decode_utf8(out, 0);
    EXPECT_TRUE(d.valid) << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(static_cast<std::uint32_t>(d.value), static_cast<std::uint32_t>(cp));
    // Equal lengths show that nothing was written past the sequence.
    EXPECT_EQ(d.length, out.size());
  }
}

TEST(Utf8, ValidityAndLossyDecoding) {
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));      // truncated
  // Only the bad byte is replaced; its neighbours stay.
  EXPECT_EQ(utf8_lossy("a\xffz"), "a\xef\xbf\xbdz");
}

TEST(Utf16, RoundTripsAndIgnoresOddTrailingByte) {
  // Holds one-, two- and four-byte sequences, so the trip covers single units and a surrogate
  // pair.
  std::string text = "Ubuntu-22.04 \xd7\xa9 \xf0\x9f\x98\x80";
  auto units = utf8_to_utf16le(text);
  EXPECT_EQ(utf16le_to_utf8_lossy(units), text);
  // Half a unit: the unit count rounds down, so this byte is not read.
  units.push_back(0x41);
  EXPECT_EQ(utf16le_to_utf8_lossy(units), text);
  // The units are D800, a high surrogate, and 0041, which cannot complete it.
  const std::uint8_t lone_surrogate[] = {0x00, 0xD8, 0x41, 0x00};
  EXPECT_EQ(utf16le_to_utf8_lossy(lone_surrogate),
            "\xef\xbf\xbd"
            "A");
}

TEST(Base64, EncodesAndDecodesStrictly) {
  // Lengths 0 to 6 meet each remainder of three at least twice, so no, one and two '=' all occur.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    auto enc = base64_encode(bytes_of(s));
    auto dec = base64_decode(enc);
    // ASSERT rather than EXPECT, since the next line dereferences dec.
    ASSERT_TRUE(dec) << enc;
    EXPECT_EQ(std::string(dec->begin(), dec->end()), s);
  }
  EXPECT_EQ(base64_encode(bytes_of("foob")), "Zm9vYg==");
  // 'h' is 33 where 'g' is 32, so the last group becomes 0x621000 and its low 16 bits are not
  // zero.
  EXPECT_FALSE(base64_decode("Zm9vYh=="));  // non-zero unused bits
  EXPECT_FALSE(base64_decode("Zm9vYg"));    // unpadded
  // Nine characters, so the length check already refuses it.
  EXPECT_FALSE(base64_decode("Zm9v\nYg=="));
  EXPECT_FALSE(base64_decode("Zm-_"));  // url alphabet
  // With no '=' at the end pad is 0, and the leading one is looked up as a digit and refused.
  EXPECT_FALSE(base64_decode("=Zm9"));
}

}  // namespace
}  // namespace orvane::text
