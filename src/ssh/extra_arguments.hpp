#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ssh {

// Splits a connection's extra client options into tokens the way a user types them: white space
// separates tokens; a double quote or an apostrophe opens a stretch that ends at the same quote
// character and may hold white space and the other quote. There are no escape characters.
// Quoted stretches join the text around them ("a\"b c\"d" is one token "ab cd"); an empty
// quoted stretch standing alone is an empty token; an unclosed stretch runs to the end.
std::vector<std::string> split_extra_arguments(std::string_view text);

}  // namespace orvane::ssh
