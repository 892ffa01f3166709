/*
 * Checks how command registry calls succeed or turn bad input into error text. The table-driven
 * test registers a body that reads three integers and counts its runs, then compares result, run
 * count and error with the row. A separate test covers an unregistered name and a body that
 * throws.
 */
#include "lib/bridge/registry.hpp"
#include "lib/testing/bridge_fakes.hpp"

#include <gtest/gtest.h>

namespace orvane::bridge {
namespace {

using FakeContext = orvane::testing::FakeCallContext;

struct ArgCase {
  const char* name;
  Json args;
  bool ok;
  // Substring looked for in the error; rows with ok set leave it empty and it goes unread.
  std::string error_part;
};

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentErrors, BodyRunsOnlyWithReadableArguments) {
  Registry registry;
  int runs = 0;
  registry.add("pty_resize", Runs::Inline, [&](const Args& a, const CallContext&) -> Result {
    auto id = a.u32("id");
    auto cols = a.u16("cols");
    auto rows = a.u16("rows");
    // Reached only after all three reads have returned, so a count of 0 shows that a bad argument
    // stopped the body.
    ++runs;
    return Json(id + cols + rows);
  });
  FakeContext ctx;
  const auto& c = GetParam();
  auto r = registry.call("pty_resize", c.args, ctx);
  EXPECT_EQ(r.has_value(), c.ok);
  EXPECT_EQ(runs, c.ok ? 1 : 0);
  if (!c.ok) {
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
  }
}

// The numeric rows sit around the type limits: 1.0 is accepted as an integer but 1.5 is not, -1
// falls below the u32 range, and 70000 exceeds 65535, the largest u16.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(ArgCase{"complete", Json{{"id", 1}, {"cols", 80}, {"rows", 24}}, true, ""},
                      ArgCase{"integral_float", Json{{"id", 1.0}, {"cols", 80}, {"rows", 24}}, true, ""},
                      ArgCase{"missing_cols", Json{{"id", 1}, {"rows", 24}}, false, "missing required key cols"},
                      ArgCase{"string_id", Json{{"id", "1"}, {"cols", 80}, {"rows", 24}}, false, "invalid args `id`"},
                      ArgCase{"negative", Json{{"id", -1}, {"cols", 80}, {"rows", 24}}, false, "invalid args `id`"},
                      ArgCase{"too_wide", Json{{"id", 1}, {"cols", 70000}, {"rows", 24}}, false, "invalid args `cols`"},
                      ArgCase{"fraction", Json{{"id", 1.5}, {"cols", 80}, {"rows", 24}}, false, "invalid args `id`"},
                      ArgCase{"not_an_object", Json::array({1, 2}), false, "expected a JSON object"},
                      ArgCase{"null_args", Json(nullptr), false, "expected a JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, UnknownCommandAndThrowingBody) {
  Registry registry;
  // The exception must not escape call(): its what() text, "bad", comes back as the error.
  registry.add("boom", Runs::Task, [](const Args&, const CallContext&) -> Result { throw std::runtime_error("bad"); });
  FakeContext ctx;
  EXPECT_EQ(registry.call("nope", Json::object(), ctx).error(), "command nope not found");
  EXPECT_EQ(registry.call("boom", Json::object(), ctx).error(), "bad");
}

}  // namespace
}  // namespace orvane::bridge
