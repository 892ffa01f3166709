// The command line of orvane-cloud.
#include "options.hpp"

#include <gtest/gtest.h>

namespace orvane::cloud {
namespace {

std::string no_env(const char*) { return ""; }
// Answers for one variable only. A test that passes --apple-client-id needs it, because parsing
// fails without the secret.
std::string secret_env(const char* name) {
  return std::string(name) == "ORVANE_CLOUD_APPLE_CLIENT_SECRET" ? "s3cret" : "";
}

TEST(Options, DefaultsServeSqliteOnLoopback) {
  const auto options = parse_options({}, no_env);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->edge.host, "127.0.0.1");
  EXPECT_EQ(options->edge.port, 8787);
  EXPECT_TRUE(options->postgres_url.empty());
  // 16777216 bytes, the figure that the help text prints.
  EXPECT_EQ(options->service.max_vault_bytes, 16u * 1024 * 1024);
}

// One command line that mixes plain text, numbers, a list and a URL. --cert and --key come
// together because either one alone is refused.
TEST(Options, ReadsEveryKind) {
  const auto options = parse_options({"--listen", "[::1]:9000", "--data", "/srv/cloud", "--cert", "c.pem", "--key",
                                      "k.pem", "--max-vault-bytes", "2048", "--public-url", "https://sync.test/",
                                      "--google-issuers", "a,,b", "--apple-client-id", "app.id", "--timeout", "3"},
                                     secret_env);
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->edge.host, "::1");
  EXPECT_EQ(options->edge.port, 9000);
  EXPECT_EQ(options->data_dir, "/srv/cloud");
  EXPECT_EQ(options->service.max_vault_bytes, 2048u);
  EXPECT_EQ(options->service.public_url, "https://sync.test");
  EXPECT_EQ(options->service.google.issuers, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(options->service.apple.client_secret, "s3cret");
  EXPECT_EQ(options->edge.timeout, std::chrono::seconds(3));
}

// message is a part of the expected error, so the rest of the wording can change without breaking
// a case.
struct BadLine {
  std::vector<std::string> args;
  const char* message;
};
class BadOptions : public ::testing::TestWithParam<BadLine> {};
TEST_P(BadOptions, AreRefusedWithAReason) {
  const auto options = parse_options(GetParam().args, no_env);
  // ASSERT stops the test here, since reading error() from a successful result is undefined.
  ASSERT_FALSE(options);
  EXPECT_NE(options.error().find(GetParam().message), std::string::npos) << options.error();
}
// The cases fail at different stages: the lone --cert and the Apple id get through the whole loop
// and fail in the checks after it, while "serve" fails on its missing dashes. --frobnicate is
// given a value because a missing value is reported before the name is looked up.
INSTANTIATE_TEST_SUITE_P(Cases, BadOptions,
                         ::testing::Values(BadLine{{"--listen", "8787"}, "HOST:PORT"},
                                           BadLine{{"--listen", "x:99999"}, "from 0 to 65535"},
                                           BadLine{{"--max-vault-bytes", "12abc"}, "whole number"},
                                           BadLine{{"--cert", "c.pem"}, "both --cert and --key"},
                                           BadLine{{"--apple-client-id", "app"}, "ORVANE_CLOUD_APPLE_CLIENT_SECRET"},
                                           BadLine{{"--frobnicate", "1"}, "Unknown option"},
                                           BadLine{{"--data"}, "needs a value"},
                                           BadLine{{"serve"}, "Unknown argument"}));

}  // namespace
}  // namespace orvane::cloud
