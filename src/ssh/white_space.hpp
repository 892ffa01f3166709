#pragma once
#include <cstddef>
#include <string_view>

namespace orvane::ssh {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);

// The code point of the UTF-8 sequence at text[i] and its length in bytes. A byte that does not
// start a valid sequence is returned on its own (length 1) so that odd input is kept, not lost.
char32_t next_code_point(std::string_view text, std::size_t i, std::size_t& length);

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvane::ssh
