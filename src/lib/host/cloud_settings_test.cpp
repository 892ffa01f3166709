/*
 * Checks which base URL cloud_settings chooses, using MapEnvironment so that the real environment
 * has no influence. Expected values come from the build constants, so the tests hold whatever
 * service the build names. An override that is not usable must leave the built-in address in
 * place.
 */
#include "lib/host/cloud_settings.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(CloudSettings, TheBuiltInValuesWithoutAnOverride) {
  const auto settings = cloud_settings(MapEnvironment{});
  EXPECT_EQ(settings.base_url, build::kCloudUrl);
  EXPECT_EQ(settings.google_client_id, build::kGoogleClientId);
  EXPECT_EQ(settings.google_client_secret, build::kGoogleClientSecret);
  EXPECT_EQ(settings.apple_services_id, build::kAppleServicesId);
  // No service is built in unless the build names one.
  EXPECT_TRUE(settings.base_url.empty() || settings.base_url.starts_with("http")) << settings.base_url;
  // An override loses its trailing slashes in cloud_settings, but the built-in URL is used as it
  // is, so the build must supply it without one.
  EXPECT_FALSE(settings.base_url.ends_with("/")) << settings.base_url;
}

struct Override {
  const char* value;
  const char* base_url;  // nullptr: the built-in one
};
class CloudUrlOverride : public ::testing::TestWithParam<Override> {};

TEST_P(CloudUrlOverride, TakesOnlyAnHttpUrl) {
  const auto settings = cloud_settings(MapEnvironment{{"ORVANE_CLOUD_URL", GetParam().value}});
  EXPECT_EQ(settings.base_url, GetParam().base_url ? GetParam().base_url : build::kCloudUrl);
  EXPECT_EQ(settings.google_client_id, build::kGoogleClientId);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudUrlOverride,
    ::testing::Values(Override{"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
                      Override{"https://sync.example.org/orvane//", "https://sync.example.org/orvane"},
                      Override{"", nullptr}, Override{"ftp://sync.example.org", nullptr}, Override{"https://", nullptr},
                      Override{"https:///path", nullptr}, Override{"https://sync example.org", nullptr},
                      Override{"sync.example.org", nullptr}));

}  // namespace
}  // namespace orvane
