#pragma once
// Where the cloud sync service is and who the program is to the sign-in providers: values fixed at
// build time (cmake/CloudSettings.cmake), the address overridable through ORVANE_CLOUD_URL.
#include <string>

#include "lib/host/environment.hpp"

namespace orvane {

namespace build {
extern const char* const kCloudUrl;  // http(s) origin and optional path, no trailing slash; empty: none
extern const char* const kGoogleClientId;
extern const char* const kGoogleClientSecret;
extern const char* const kAppleServicesId;
}  // namespace build

struct CloudSettings {
  std::string base_url;
  std::string google_client_id;
  std::string google_client_secret;
  std::string apple_services_id;
};

// The built-in values, with ORVANE_CLOUD_URL as the base URL when it is an http or https URL
// (trailing slashes dropped); any other value of it is ignored.
CloudSettings cloud_settings(const Environment& env);

}  // namespace orvane
