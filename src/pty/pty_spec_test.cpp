/*
 * Checks the JSON reader and writer of PtySpec against one valid sample. The round-trip test reads
 * and writes it whole, and the table test breaks one key at a time and looks for that key in the
 * error. A last test covers the absent cwd and a value that is no object.
 */
#include "pty/pty_spec.hpp"

#include <gtest/gtest.h>

namespace orvane::pty {
namespace {

// The keys stand in the order to_json sets them, because the round trip compares dumped text.
Json full_spec() {
  return Json::parse(R"({"command":"ssh","args":["-p","22","host"],"env":{"TERM":"xterm-256color","A":"1"},
                         "cwd":null,"cols":80,"rows":24})");
}

TEST(PtySpec, ReadsAndWritesTheBridgeForm) {
  auto spec = pty_spec_from_json(full_spec());
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->command, "ssh");
  EXPECT_EQ(spec->args, (std::vector<std::string>{"-p", "22", "host"}));
  EXPECT_EQ(spec->env, (EnvVars{{"TERM", "xterm-256color"}, {"A", "1"}}));
  EXPECT_FALSE(spec->cwd);
  EXPECT_EQ(to_json(*spec).dump(), full_spec().dump());

  Json with_cwd = full_spec();
  with_cwd["cwd"] = "/tmp";
  // 65535 comes from an int and is stored as signed, 0.0 is stored as a float, and the parsed 80
  // and 24 are unsigned, so this test takes all three number branches.
  with_cwd["cols"] = 65535;
  with_cwd["rows"] = 0.0;
  auto again = pty_spec_from_json(with_cwd);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->cwd, "/tmp");
  EXPECT_EQ(again->cols, 65535);
  EXPECT_EQ(again->rows, 0);
  EXPECT_EQ(pty_spec_from_json(to_json(*again)), again);
}

// One broken variant of the sample. The error needs only to contain error_part, so most rows name
// just the key.
struct BadSpec {
  const char* name;
  const char* key;
  Json value;  // replaces the key's value; null for "remove the key"
  const char* error_part;
};

class BadSpecs : public ::testing::TestWithParam<BadSpec> {};

TEST_P(BadSpecs, NameTheField) {
  Json spec = full_spec();
  const auto& c = GetParam();
  // Since null stands for removal, a row cannot test a key whose value is null.
  if (c.value.is_null())
    spec.erase(c.key);
  else
    spec[c.key] = c.value;
  auto r = pty_spec_from_json(spec);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
}

// 65536 is one past the largest accepted size; -1, 2.5 and the string "80" each fail in a
// different branch.
INSTANTIATE_TEST_SUITE_P(Table, BadSpecs,
                         ::testing::Values(BadSpec{"missing_command", "command", nullptr, "missing field `command`"},
                                           BadSpec{"numeric_command", "command", 5, "`command`: invalid type: number"},
                                           BadSpec{"args_not_array", "args", "-l", "`args`"},
                                           BadSpec{"args_with_number", "args", Json::array({"a", 1}), "`args`"},
                                           BadSpec{"env_not_object", "env", Json::array(), "`env`"},
                                           BadSpec{"env_number_value", "env", Json{{"A", 1}}, "`env`"},
                                           BadSpec{"cwd_number", "cwd", 3, "`cwd`"},
                                           BadSpec{"cols_string", "cols", "80", "`cols`"},
                                           BadSpec{"cols_negative", "cols", -1, "`cols`"},
                                           BadSpec{"rows_too_large", "rows", 65536, "`rows`"},
                                           BadSpec{"rows_fraction", "rows", 2.5, "`rows`"},
                                           BadSpec{"missing_rows", "rows", nullptr, "missing field `rows`"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtySpec, CwdMayBeAbsentAndTheSpecMustBeAnObject) {
  Json spec = full_spec();
  spec.erase("cwd");
  EXPECT_TRUE(pty_spec_from_json(spec));
  EXPECT_FALSE(pty_spec_from_json(Json::array()));
}

}  // namespace
}  // namespace orvane::pty
