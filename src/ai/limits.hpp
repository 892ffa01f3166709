#pragma once
#include <chrono>
#include <cstddef>

#include "ai/event_stream.hpp"
#include "ai/token_coalescer.hpp"

namespace orvane::ai {

// The bounds of the AI client; tests shorten the time limits.
struct AiLimits {
  std::chrono::milliseconds models_timeout{20'000};  // the whole model-list request
  std::chrono::milliseconds chat_timeout{300'000};   // the whole chat exchange, streamed body included
  std::chrono::milliseconds token_delay{TokenCoalescer::kDefaultDelay};
  std::size_t max_models_body = 4 * 1024 * 1024;  // a model list larger than this is refused
  std::size_t max_error_body = 64 * 1024;         // of a refusal's body, only this much is read
  std::size_t max_stream_line = kMaxStreamLine;
  std::size_t max_streams = 16;  // chat answers streaming at once, from all windows
};

}  // namespace orvane::ai
