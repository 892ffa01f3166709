#pragma once
// A provider's published signing keys, fetched on first use and kept for a while; fetched again
// early when a token names a key the cached set does not have (providers rotate their keys).
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "provider_client.hpp"

namespace orvane::cloud {

class KeySet {
 public:
  using Clock = std::function<std::int64_t()>;
  KeySet(ProviderClient& client, std::string url, Clock now)
      : client_(client), url_(std::move(url)), now_(std::move(now)) {}

  // The key set document; `stale` asks for a fresh copy (at most one fetch per minute).
  std::expected<nlohmann::json, std::string> keys(bool stale = false);

 private:
  static constexpr std::int64_t kKeepSeconds = 3600;
  static constexpr std::int64_t kRefetchSeconds = 60;

  ProviderClient& client_;
  const std::string url_;
  const Clock now_;
  std::mutex mutex_;
  std::optional<nlohmann::json> cached_;
  std::int64_t fetched_at_ = 0;
};

}  // namespace orvane::cloud
