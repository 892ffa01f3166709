/*
 * Runs decide_entry over a table of id values and argument lists and compares the chosen mode. For
 * helper rows it also compares the id and prompt handed back.
 */
#include "lib/entry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

using Mode = EntryDecision::Mode;

struct EntryCase {
  const char* name;
  std::optional<std::string> askpass;
  std::vector<std::string> args;
  Mode mode;
  std::string prompt;
};

class EntryDecisionTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryDecisionTest, SelectsMode) {
  const auto& c = GetParam();
  auto d = decide_entry(c.askpass, c.args);
  EXPECT_EQ(d.mode, c.mode);
  // Application rows may have no id, so dereferencing askpass is valid only inside this branch.
  if (c.mode == Mode::PasswordHelper) {
    EXPECT_EQ(d.askpass_id, *c.askpass);
    EXPECT_EQ(d.prompt, c.prompt);
  }
}

// The argument rows mark the boundaries: none or one selects the helper, two do not, and one
// argument is refused only for a double dash. The bytes 0xff 0xfe never occur in UTF-8, so that
// row behaves like an unset id.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryDecisionTest,
    ::testing::Values(
        EntryCase{"unset_no_args", std::nullopt, {}, Mode::Application, ""},
        EntryCase{"unset_one_prompt", std::nullopt, {"Password: "}, Mode::Application, ""},
        EntryCase{"set_one_prompt", "ABC", {"user@host's password: "}, Mode::PasswordHelper, "user@host's password: "},
        EntryCase{"empty_value_one_prompt", "", {"Password: "}, Mode::PasswordHelper, "Password: "},
        EntryCase{"set_no_args_empty_prompt", "ABC", {}, Mode::PasswordHelper, ""},
        EntryCase{"set_two_args", "ABC", {"a", "b"}, Mode::Application, ""},
        EntryCase{"set_dash_dash_arg", "ABC", {"--automation"}, Mode::Application, ""},
        EntryCase{"set_single_dash_arg_is_prompt", "ABC", {"-x"}, Mode::PasswordHelper, "-x"},
        EntryCase{"invalid_utf8_value", std::string("\xff\xfe", 2), {"Password: "}, Mode::Application, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
