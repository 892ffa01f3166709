#include "ai/endpoint.hpp"

#include <gtest/gtest.h>

namespace orvane::ai {
namespace {

struct EndpointCase {
  const char* base;
  const char* url;  // the models URL, or nullptr when the base is refused
};

class EndpointRule : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointRule, AcceptsHttpsAndPlainHttpOnlyOnThisMachine) {
  const auto& c = GetParam();
  auto url = endpoint_url(c.base, kModelsPath);
  if (c.url == nullptr) {
    ASSERT_FALSE(url) << *url;
    EXPECT_EQ(url.error(), std::string("The AI endpoint URL is not valid: ") + c.base);
  } else {
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, c.url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, EndpointRule,
    ::testing::Values(
        EndpointCase{"https://api.example.com/v1", "https://api.example.com/v1/models"},
        // Trailing slashes go, and so do spaces around the text.
        EndpointCase{"https://api.example.com/v1///", "https://api.example.com/v1/models"},
        EndpointCase{"  https://api.example.com/v1/ \t", "https://api.example.com/v1/models"},
        EndpointCase{"HTTPS://API.example.com/v1", "https://API.example.com/v1/models"},
        EndpointCase{"https://10.0.0.5:8443/v1", "https://10.0.0.5:8443/v1/models"},
        // Plain HTTP to this machine, on any port.
        EndpointCase{"http://localhost:11434/v1", "http://localhost:11434/v1/models"},
        EndpointCase{"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1/models"},
        EndpointCase{"http://[::1]:8080/v1", "http://[::1]:8080/v1/models"},
        EndpointCase{"http://LOCALHOST/v1", "http://LOCALHOST/v1/models"},
        // Plain HTTP anywhere else.
        EndpointCase{"http://api.example.com/v1", nullptr}, EndpointCase{"http://192.168.1.20:8080/v1", nullptr},
        EndpointCase{"http://localhost.evil.com/v1", nullptr}, EndpointCase{"http://localhost./v1", nullptr},
        EndpointCase{"http://127.0.0.1.evil.com/v1", nullptr}, EndpointCase{"http://evil.com/localhost", nullptr},
        EndpointCase{"http://127.0.0.1@evil.com/v1", nullptr}, EndpointCase{"http://localhost:80@evil.com/v1", nullptr},
        // A user name or password in the URL, even over HTTPS or to this machine.
        EndpointCase{"https://user:secret@api.example.com/v1", nullptr},
        EndpointCase{"http://user@localhost:8080/v1", nullptr},
        // Other schemes, and texts that are no URL.
        EndpointCase{"ftp://localhost/v1", nullptr}, EndpointCase{"file://localhost/etc", nullptr},
        EndpointCase{"api.example.com/v1", nullptr}, EndpointCase{"", nullptr}, EndpointCase{"   ", nullptr},
        EndpointCase{"https://", nullptr}, EndpointCase{"https:/", nullptr}, EndpointCase{"https:", nullptr},
        EndpointCase{"https://exa mple.com/v1", nullptr}, EndpointCase{"https://api.example.com:99999/v1", nullptr}));

TEST(EndpointRule, ChatPathFollowsTheBase) {
  EXPECT_EQ(endpoint_url("https://api.example.com/v1/", kChatPath), "https://api.example.com/v1/chat/completions");
}

}  // namespace
}  // namespace orvane::ai
