/*
 * Builds the options CloudSync runs with from the cloud settings and a few environment overrides.
 * Each override passes through a parser that returns nothing for an unacceptable value, and the
 * default then stays.
 */
#include "cloud/cloud_options.hpp"

#include <algorithm>

#include "lib/app_info/app_info.hpp"
#include "lib/host/cloud_settings.hpp"
#include "lib/host/folders.hpp"

namespace orvane::cloudsync {

std::optional<std::string> loopback_origin(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  while (!value->empty() && value->back() == '/') value->pop_back();
  for (std::string_view host : {"http://127.0.0.1", "http://localhost"}) {
    if (!value->starts_with(host)) continue;
    std::string_view rest = std::string_view(*value).substr(host.size());
    if (rest.empty()) return value;
    if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
    rest.remove_prefix(1);
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return value;
  }
  return std::nullopt;
}

std::optional<std::chrono::seconds> refresh_seconds(std::optional<std::string> value) {
  // At most four characters, so after the digit check std::stoi can neither throw nor overflow:
  // the largest value it sees is 9999.
  if (!value || value->empty() || value->size() > 4) return std::nullopt;
  if (!std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const int seconds = std::stoi(*value);
  if (seconds < 1 || seconds > 3600) return std::nullopt;
  return std::chrono::seconds(seconds);
}

CloudSyncOptions cloud_sync_options(const Environment& env) {
  const CloudSettings settings = cloud_settings(env);
  CloudSyncOptions options;
  options.base_url = settings.base_url;
  options.google_client_id = settings.google_client_id;
  options.google_client_secret = settings.google_client_secret;
  options.apple_services_id = settings.apple_services_id;
  if (auto google = loopback_origin(env.get("ORVANE_CLOUD_GOOGLE_ORIGIN"))) {
    // One override replaces both Google addresses, so the browser page and the token request go to
    // the same place.
    options.providers.google_accounts = *google;
    options.providers.google_token = *google;
  }
  if (auto apple = loopback_origin(env.get("ORVANE_CLOUD_APPLE_ORIGIN"))) options.providers.apple = *apple;
  if (auto period = refresh_seconds(env.get("ORVANE_CLOUD_REFRESH_SECONDS"))) {
    options.refresh_period = *period;
    // Keeps the focus delay no longer than the period: with a period of 5 seconds it becomes at
    // most 5 seconds, and a shorter delay stays as it is.
    options.focus_refresh_after = std::min<std::chrono::milliseconds>(options.focus_refresh_after, *period);
  }
  options.device_name = app_info::computer_name(env, app_info::host_name());
  // A function, so the data folder is looked up when the path is needed and not while the options
  // are built.
  options.cloud_json_path = [] { return data_dir() / "cloud.json"; };
  return options;
}

}  // namespace orvane::cloudsync
