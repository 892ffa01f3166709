/*
 * Hands out copies of one cached key set, fetching it again when too old and falling back to the
 * old copy if that fails. The lock is held during the fetch, so concurrent callers wait and share
 * its result.
 */
#include "key_set.hpp"

namespace orvane::cloud {

std::expected<nlohmann::json, std::string> KeySet::keys(bool stale) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = now_();
  const std::int64_t age = now - fetched_at_;
  // At age 90 a stale request fetches again while a normal one uses the cache; at age 30 both use
  // it.
  const bool fresh_enough = cached_ && age < kKeepSeconds && (!stale || age < kRefetchSeconds);
  if (fresh_enough) return *cached_;
  const auto reply = client_.get(url_);
  if (!reply) return cached_ ? std::expected<nlohmann::json, std::string>(*cached_) : std::unexpected(reply.error());
  auto json = nlohmann::json::parse(reply->body, nullptr, false);
  if (reply->status != 200 || !json.is_object() || !json.contains("keys")) {
    if (cached_) return *cached_;
    return std::unexpected("the key set at " + url_ + " answered " + std::to_string(reply->status));
  }
  cached_ = std::move(json);
  // Set only after success, so a failed fetch doesn't extend the old copy's life.
  fetched_at_ = now;
  return *cached_;
}

}  // namespace orvane::cloud
