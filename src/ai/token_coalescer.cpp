/*
 * Buffers text under a single deadline: append sets it when the first piece arrives, and take_due
 * defers to take_all, which clears deadline and text together.
 */
#include "ai/token_coalescer.hpp"

namespace orvane::ai {

void TokenCoalescer::append(std::string_view text, Clock::time_point now) {
  if (text.empty()) return;
  if (pending_.empty()) deadline_ = now + delay_;
  pending_.append(text);
}

std::optional<std::string> TokenCoalescer::take_due(Clock::time_point now) {
  if (!deadline_ || now < *deadline_) return std::nullopt;
  return take_all();
}

std::optional<std::string> TokenCoalescer::take_all() {
  deadline_.reset();
  if (pending_.empty()) return std::nullopt;
  std::string text = std::move(pending_);
  // A moved-from string has unspecified content, so it is emptied explicitly.
  pending_.clear();
  return text;
}

}  // namespace orvane::ai
