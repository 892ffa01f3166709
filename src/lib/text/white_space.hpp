#pragma once
#include <string_view>

namespace orvane::text {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);

// `text` without the characters `drop` picks at either end. An invalid UTF-8 byte is never
// dropped (it reaches `drop` as U+FFFD).
std::string_view trim_code_points(std::string_view text, bool (*drop)(char32_t));

// `text` without Unicode white space at either end.
inline std::string_view trim_white_space(std::string_view text) { return trim_code_points(text, is_white_space); }

}  // namespace orvane::text
