#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/bridge/channel.hpp"

namespace orvane::shell {

class Application;

// A channel to one page of one window. Messages are posted to the UI thread and handed to the
// page in order; the page acknowledges each message once its handler has consumed it, and a
// sender blocks while too many bytes are unacknowledged, so a slow page throttles the sender
// without ever blocking the UI thread.
class WebChannel final : public bridge::Channel, public std::enable_shared_from_this<WebChannel> {
 public:
  // Unacknowledged bytes above which a send waits.
  static constexpr std::size_t kHighWater = 4 * 1024 * 1024;

  WebChannel(Application& app, std::string window_label, std::uint32_t id)
      : app_(app), label_(std::move(window_label)), id_(id) {}

  bool send_bytes(std::span<const std::uint8_t> bytes) override;
  bool send_json(const Json& message) override;

  // The receiving page or window is gone: every waiting and later send fails.
  void close();
  bool closed() const;
  const std::string& window_label() const { return label_; }

 private:
  bool send(std::string payload, int kind, std::size_t cost);
  void consumed(std::size_t cost);

  Application& app_;
  const std::string label_;
  const std::uint32_t id_;
  // Byte sends one at a time, with the start of a character cut off at the end of the last batch.
  std::mutex bytes_mutex_;
  std::vector<std::uint8_t> partial_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t in_flight_ = 0;
  bool closed_ = false;
};

}  // namespace orvane::shell
