/*
 * Cuts a line of options into tokens in one pass over its UTF-8 code points, carrying only the
 * open quote character and the token being built.
 */
#include "ssh/extra_arguments.hpp"

#include <optional>

#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"

namespace orvane::ssh {

std::vector<std::string> split_extra_arguments(std::string_view text) {
  std::vector<std::string> tokens;
  // No value means that no token has begun, while an empty string is a token opened by quotes;
  // that is how a lone pair of quotes yields an empty token and plain spaces yield none.
  std::optional<std::string> current;
  char quote = 0;
  for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
    auto decoded = text::decode_utf8(text, i);
    char32_t cp = decoded.value;
    n = decoded.length;
    std::string_view piece = text.substr(i, n);
    if (quote != 0) {
      if (cp == static_cast<unsigned char>(quote))
        quote = 0;
      else
        current->append(piece);
      continue;
    }
    if (text::is_white_space(cp)) {
      if (current) tokens.push_back(std::move(*current));
      current.reset();
    } else if (cp == '"' || cp == '\'') {
      quote = static_cast<char>(cp);
      if (!current) current.emplace();
    } else {
      if (!current) current.emplace();
      current->append(piece);
    }
  }
  if (current) tokens.push_back(std::move(*current));
  return tokens;
}

}  // namespace orvane::ssh
