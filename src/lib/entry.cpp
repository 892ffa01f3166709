/*
 * Picks the start mode by elimination: a failed check returns the default, Application.
 */
#include "lib/entry.hpp"

#include "lib/text/encoding.hpp"

namespace orvane {

EntryDecision decide_entry(const std::optional<std::string>& askpass_id, std::span<const std::string> args) {
  EntryDecision app;
  if (!askpass_id || !text::is_valid_utf8(*askpass_id)) return app;
  if (args.size() >= 2) return app;
  // "-x" still counts as a prompt, while "--automation" starts the application.
  if (args.size() == 1 && args[0].starts_with("--")) return app;
  return EntryDecision{EntryDecision::Mode::PasswordHelper, *askpass_id, args.empty() ? std::string() : args[0]};
}

}  // namespace orvane
