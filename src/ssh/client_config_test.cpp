#include "ssh/client_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ssh/testing/test_child.hpp"

namespace orvane::ssh {
namespace {

using namespace std::chrono_literals;

// Run against testing/test_child_main.cpp's program standing in for the client: what it prints
// (line ends as the system writes them are compared as line feeds) and how it ends.
struct ConfigCase {
  const char* name;
  std::vector<std::string> args;
  ClientConfigLimits limits;
  std::optional<std::string> output;
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ClientConfigRun : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ClientConfigRun, AnswersOnlyForAFinishedSmallSuccess) {
  const auto& c = GetParam();
  auto output = client_config_within(testing::test_child_path(), c.args, c.limits);
  if (output) output->erase(std::remove(output->begin(), output->end(), '\r'), output->end());
  EXPECT_EQ(output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientConfigRun,
    ::testing::Values(ConfigCase{"printed", {"print"}, {}, "user ana\nhostname h\n"},
                      // Each argument reaches the client unchanged: spaces, quotes, backslashes, nothing at all.
                      ConfigCase{"arguments_unchanged",
                                 {"echo", "-o", "HostName=a b", "quote\"d", "back\\slash\\", "", "ana@h"},
                                 {},
                                 "[-o]\n[HostName=a b]\n[quote\"d]\n[back\\slash\\]\n[]\n[ana@h]\n"},
                      ConfigCase{"failed", {"fail"}, {}, std::nullopt},
                      ConfigCase{"over_the_size_limit", {"print"}, {.max_output = 8}, std::nullopt},
                      ConfigCase{"over_one_mebibyte", {"flood"}, {}, std::nullopt},
                      ConfigCase{"not_finished_in_time", {"hang"}, {.time = 500ms}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientConfig, MissingClientGivesNothing) {
  EXPECT_EQ(client_config(testing::test_child_path() + "-missing", {"print"}), std::nullopt);
}

}  // namespace
}  // namespace orvane::ssh
