/*
 * Starts from the built-in values and lets each environment variable replace its own field, so a
 * refused URL doesn't stop the key from being taken.
 */
#include "update/update_settings.hpp"

#include <algorithm>

#include "update/update_feed.hpp"

namespace orvane::update {

UpdateSettings update_settings(const Environment& env) {
  UpdateSettings settings{build::kUpdateUrl, build::kUpdateKey};
  if (auto url = env.get("ORVANE_UPDATE_URL")) {
    while (!url->empty() && url->back() == '/') url->pop_back();
    // Spaces, control characters and non-ASCII bytes fail here; an empty text passes, which leaves
    // it to is_allowed_update_url.
    bool printable = std::all_of(url->begin(), url->end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    if (printable && is_allowed_update_url(*url)) settings.base_url = std::move(*url);
  }
  if (auto key = env.get("ORVANE_UPDATE_KEY"); key && !key->empty()) settings.public_key = std::move(*key);
  return settings;
}

}  // namespace orvane::update
