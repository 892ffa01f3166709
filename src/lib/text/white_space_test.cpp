/*
 * Checks white space detection and trimming. Two tables of code points, one of white space and one
 * of near misses, are turned into UTF-8 by utf8_of and run through both is_white_space and
 * trim_white_space. A third table trims whole strings, broken UTF-8 among them, and a last test
 * passes a predicate of its own.
 */
#include "lib/text/white_space.hpp"

#include <gtest/gtest.h>

#include "lib/text/encoding.hpp"

namespace orvane::text {
namespace {

// For 0 this gives a string of one NUL byte, not an empty one, which the 0x00 row below needs.
std::string utf8_of(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

// Every code point with the White_Space property (Unicode 15, PropList.txt).
class WhiteSpaceCodePoint : public testing::TestWithParam<char32_t> {};

TEST_P(WhiteSpaceCodePoint, IsTrimmedAtBothEnds) {
  std::string space = utf8_of(GetParam());
  EXPECT_TRUE(is_white_space(GetParam()));
  // The space between x and y must stay, while both at the end go.
  EXPECT_EQ(trim_white_space(space + "x" + space + "y" + space + space), "x" + space + "y");
  EXPECT_EQ(trim_white_space(space), "");
}

// Lists 0x2000 to 0x200A one by one, where is_white_space tests them as a range. Test names use
// the decimal value, so 0x20 becomes U32.
INSTANTIATE_TEST_SUITE_P(Table, WhiteSpaceCodePoint,
                         testing::Values(0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002,
                                         0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
                                         0x202F, 0x205F, 0x3000),
                         [](const auto& info) { return "U" + std::to_string(static_cast<unsigned>(info.param)); });

// Neighbours and look-alikes that are not White_Space.
class NotWhiteSpace : public testing::TestWithParam<char32_t> {};

TEST_P(NotWhiteSpace, IsKept) {
  std::string c = utf8_of(GetParam());
  EXPECT_FALSE(is_white_space(GetParam()));
  EXPECT_EQ(trim_white_space(" " + c + " "), c);
}

// Includes the values on both sides of a range or single entry: 0x1FFF and 0x200B, 0x84 and 0x86.
INSTANTIATE_TEST_SUITE_P(Table, NotWhiteSpace,
                         testing::Values(0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x180E, 0x1FFF, 0x200B,
                                         0x200C, 0x200D, 0x2027, 0x202A, 0x202E, 0x2060, 0x2FFF, 0x3001, 0xFEFF),
                         [](const auto& info) { return "U" + std::to_string(static_cast<unsigned>(info.param)); });

// The rows build `text` from C strings, which end at the first NUL; the NUL case therefore has its
// own test at the end.
struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};

class TrimWhiteSpace : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimWhiteSpace, Trims) { EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed); }

// E3 80 is U+3000 without its last byte, so both bytes are invalid and kept. C0 A0 would carry
// 0x20, but as an overlong form it is kept too.
INSTANTIATE_TEST_SUITE_P(Table, TrimWhiteSpace,
                         testing::Values(TrimCase{"empty", "", ""}, TrimCase{"inner_space_kept", " \t h o \n", "h o"},
                                         TrimCase{"wide_spaces", "\xC2\xA0x\xE3\x80\x80", "x"},
                                         TrimCase{"accented_letter_kept", "\xC3\xA9", "\xC3\xA9"},
                                         TrimCase{"only_spaces", "   ", ""},
                                         // A lone byte is not the character whose number it shares (U+0085, U+00A0).
                                         TrimCase{"lone_byte_85_kept", " \x85 ", "\x85"},
                                         TrimCase{"lone_byte_a0_kept", "\xA0x\xA0", "\xA0x\xA0"},
                                         TrimCase{"truncated_space_kept", "x\xE3\x80", "x\xE3\x80"},
                                         TrimCase{"overlong_space_kept", "\xC0\xA0x", "\xC0\xA0x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain function, because trim_code_points takes a function pointer.
bool space_or_nul(char32_t c) { return c == 0 || is_white_space(c); }

TEST(TrimCodePoints, TrimsWhatThePredicatePicks) {
  // The length is given because the text starts with a NUL: 1 + 1 + 6 + 2 makes 10.
  EXPECT_EQ(trim_code_points(std::string_view("\0 Ubuntu\0\0", 10), space_or_nul), "Ubuntu");
}

}  // namespace
}  // namespace orvane::text
