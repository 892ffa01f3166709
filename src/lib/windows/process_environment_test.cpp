/*
 * Sets variables through Win32, reads them back with process_environment().get and removes them
 * again, so names and values pass through the real environment. Each case has a variable name of
 * its own and cannot see what another one set.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "lib/files/windows_text.hpp"
#include "lib/host/environment.hpp"

namespace orvane {
namespace {

struct LookupCase {
  const char* name;
  std::string set_as;
  std::optional<std::string> value;  // nullopt: not set at all
  std::string asked_as;
};

class ProcessVariables : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProcessVariables, AreReadAsUtf16WithoutRegardToCase) {
  const auto& c = GetParam();
  const std::wstring name = windows::widen(c.set_as);
  // A null value removes the variable. That call may fail when there is nothing to remove, so its
  // result counts only for cases with a value.
  ASSERT_TRUE(::SetEnvironmentVariableW(name.c_str(), c.value ? windows::widen(*c.value).c_str() : nullptr) ||
              !c.value);
  EXPECT_EQ(process_environment().get(c.asked_as), c.value);
  ::SetEnvironmentVariableW(name.c_str(), nullptr);
}

// In long_value 5000 characters exceed the 256 that get starts with: the system reports 5001 with
// the terminator, and the second read fits.
INSTANTIATE_TEST_SUITE_P(
    Variables, ProcessVariables,
    ::testing::Values(LookupCase{"same_case", "ORVANE_T1", std::string("one"), "ORVANE_T1"},
                      LookupCase{"other_case", "Orvane_T2", std::string("two"), "ORVANE_t2"},
                      LookupCase{"non_ascii_value", "ORVANE_T3",
                                 std::string("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), "orvane_t3"},
                      LookupCase{"non_ascii_name", "ORVANE_\xC3\x9C", std::string("u"), "ORVANE_\xC3\x9C"},
                      LookupCase{"long_value", "ORVANE_T4", std::string(5000, 'v'), "ORVANE_T4"},
                      LookupCase{"unset", "ORVANE_T5", std::nullopt, "ORVANE_T5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The system returns length 0 both here and for a missing variable; get has to tell them apart by
// the last error.
TEST(ProcessVariables, EmptyValueIsSetAndEmpty) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVANE_EMPTY", L""));
  EXPECT_EQ(process_environment().get("ORVANE_EMPTY"), std::optional<std::string>(""));
  ::SetEnvironmentVariableW(L"ORVANE_EMPTY", nullptr);
}

}  // namespace
}  // namespace orvane
