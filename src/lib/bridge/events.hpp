#pragma once
#include <string_view>

#include "lib/bridge/json.hpp"

namespace orvane::bridge {

// Broadcasts a named event to every window, in emission order. Callable from any thread;
// delivery failures are ignored.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace orvane::bridge
