/*
 * Runs a table of input lines through the splitter and compares the whole token list, so a
 * missing, extra or reordered token fails the case. The table covers white space, quoting,
 * unclosed quotes, backslashes and text outside ASCII.
 */
#include "ssh/extra_arguments.hpp"

#include <gtest/gtest.h>

namespace orvane::ssh {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitExtraArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitExtraArguments, GivesTokens) { EXPECT_EQ(split_extra_arguments(GetParam().text), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Table, SplitExtraArguments,
    ::testing::Values(
        SplitCase{"empty", "", {}}, SplitCase{"only_space", " \t\n ", {}},
        SplitCase{"jump_and_forward", "-J bastion -L 8080:localhost:80", {"-J", "bastion", "-L", "8080:localhost:80"}},
        SplitCase{"runs_of_space", "  -v\t\t-A  ", {"-v", "-A"}},
        SplitCase{"quote_joins_around", "a\"b c\"d", {"ab cd"}},
        SplitCase{"adjacent_single_quotes", "'a b''c d'", {"a bc d"}},
        SplitCase{"other_quote_inside", "\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        SplitCase{"empty_double_quotes", "\"\"", {""}},
        SplitCase{"empty_single_quotes_between", "a '' b", {"a", "", "b"}},
        SplitCase{"empty_quotes_join_token", "a\"\"", {"a"}},
        SplitCase{"unclosed_runs_to_end", "-o \"ProxyCommand ssh x", {"-o", "ProxyCommand ssh x"}},
        SplitCase{"unclosed_empty", "x \"", {"x", ""}}, SplitCase{"no_escapes", "a\\ b \"c\\\"d", {"a\\", "b", "c\\d"}},
        // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE separate; U+200B ZERO WIDTH SPACE does not.
        SplitCase{"unicode_white_space", "a\u3000b\u00a0c", {"a", "b", "c"}},
        SplitCase{"zero_width_is_not_space", "a\u200bb", {"a\u200bb"}},
        SplitCase{"non_ascii_kept", "-o \"User=Jürgen Ω\"", {"-o", "User=Jürgen Ω"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::ssh
