#include "lib/host/cloud_settings.hpp"

#include <algorithm>
#include <string_view>

namespace orvane {
namespace {

// An absolute http(s) URL with a host and no white space or control characters.
bool usable_url(std::string_view url) {
  const std::size_t scheme = url.starts_with("https://") ? 8 : url.starts_with("http://") ? 7 : 0;
  if (scheme == 0 || url.size() == scheme || url[scheme] == '/') return false;
  return std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

CloudSettings cloud_settings(const Environment& env) {
  CloudSettings settings{build::kCloudUrl, build::kGoogleClientId, build::kGoogleClientSecret, build::kAppleServicesId};
  if (auto url = env.get("ORVANE_CLOUD_URL")) {
    while (!url->empty() && url->back() == '/') url->pop_back();
    if (usable_url(*url)) settings.base_url = std::move(*url);
  }
  return settings;
}

}  // namespace orvane
