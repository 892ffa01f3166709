#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "lib/bridge/json.hpp"

namespace orvane::bridge {

// A stream of messages from the host to one caller, created by the UI and passed as a command
// argument. Messages of one channel arrive in the order sent. Sends may come from any thread and
// may block briefly for flow control; they return false once the receiving side is gone
// (its window was destroyed), after which every later send fails too.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual bool send_bytes(std::span<const std::uint8_t> bytes) = 0;
  virtual bool send_json(const Json& message) = 0;
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace orvane::bridge
