#include "update/update_feed.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::update {
namespace {

TEST(UpdateFeed, OrdersVersionsAsSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
  const Case cases[] = {
      {"1.4.0", "1.3.9", 1},
      {"1.10.0", "1.9.0", 1},
      {"2.0.0", "10.0.0", -1},
      {"1.4.0", "1.4.0", 0},
      {"v1.4.0", "1.4.0", 0},
      {"1.4.0+build.7", "1.4.0", 0},
      {"1.4.0-beta.2", "1.4.0", -1},
      {"1.4.0-beta.2", "1.4.0-beta.10", -1},
      {"1.4.0-beta", "1.4.0-alpha", 1},
      {"1.4.0-1", "1.4.0-alpha", -1},
      {"1.4.0-alpha", "1.4.0-alpha.1", -1},
      {"1.4", "1.4.0", std::nullopt},
      {"01.4.0", "1.4.0", std::nullopt},
      {"1.4.0-", "1.4.0", std::nullopt},
      {"1.4.x", "1.4.0", std::nullopt},
      {"99999999999999999999.0.0", "1.0.0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto order = compare_versions(c.a, c.b);
    if (order) *order = (*order > 0) - (*order < 0);
    EXPECT_EQ(order, c.order) << c.a << " vs " << c.b;
  }
}

TEST(UpdateFeed, DownloadsOnlyOverHttpsOrFromThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"https://updates.example.org/orvane-1.4.0.tar.gz", true},
      {"HTTPS://updates.example.org/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://localhost/x", true},
      {"http://LOCALHOST/x", true},
      {"http://[::1]:9/x", true},
      {"http://updates.example.org/x", false},
      {"http://localhost.example.org/x", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://127.0.0.1@example.org/x", false},
      {"https://user:pass@example.org/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///tmp/x", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_allowed_update_url(url), allowed) << url;
}

TEST(UpdateFeed, BuildsTheCheckAddress) {
  EXPECT_EQ(update_check_url("https://u.example.org/", "1.4.0-beta+x", "x86_64"),
            "https://u.example.org/linux.php?version=1.4.0-beta%2Bx&arch=x86_64");
}

TEST(UpdateFeed, ReadsAnOffer) {
  auto offer = parse_update_feed(
      R"({"version":"1.4.0","notes":"- Faster\n- Fixes","date":"2026-12-01T10:00:00Z",
          "url":"https://u.example.org/o.tar.gz","size":1234,"signature":"untrusted comment: x\n..."})",
      "1.3.0");
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(offer->version, "1.4.0");
  EXPECT_EQ(offer->notes, "- Faster\n- Fixes");
  EXPECT_EQ(offer->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(offer->size, 1234u);
}

TEST(UpdateFeed, RefusesFeedsThatMustNotBeFollowed) {
  const std::string tail = R"(,"url":"https://u.example.org/o.tar.gz","size":1234,"signature":"s"})";
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "The update service sent something that isn't an update description"},
      {"[1,2]", "The update service sent something that isn't an update description."},
      {std::string(300000, ' '), "(it is too large)"},
      {std::string(1000, '[') + std::string(1000, ']'), "nested deeper than"},
      {R"({"version":"1.4.0"})", "(it lacks the version, address, size or signature)"},
      {R"({"version":"1.3.0")" + tail, "which isn't newer than this one"},
      {R"({"version":"1.2.9")" + tail, "which isn't newer than this one"},
      {R"({"version":"latest")" + tail, "a version this program can't read: latest"},
      {R"({"version":"1.4.0","url":"http://u.example.org/o","size":1,"signature":"s"})", "isn't a secure (HTTPS) one"},
      {R"({"version":"1.4.0","url":"https://u.example.org/o","size":0,"signature":"s"})", "isn't plausible"},
      {R"({"version":"1.4.0","url":"https://u.example.org/o","size":-5,"signature":"s"})", "lacks the version"},
      {R"({"version":"1.4.0","url":"https://u.example.org/o","size":99999999999,"signature":"s"})", "isn't plausible"},
  };
  for (const auto& [body, error] : cases) {
    auto offer = parse_update_feed(body, "1.3.0");
    ASSERT_FALSE(offer) << body.substr(0, 80);
    EXPECT_NE(offer.error().find(error), std::string::npos) << offer.error();
  }
}

}  // namespace
}  // namespace orvane::update
