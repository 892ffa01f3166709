/*
 * Turns bytes and JSON into payloads for a window's page and limits how much may be outstanding. A
 * send waits on the caller's thread for room, adds its cost and posts the delivery to the UI
 * thread; the delivery's callback gives the cost back and wakes the waiting senders.
 */
#include "shell/web_channel.hpp"

#include "lib/text/encoding.hpp"
#include "shell/application.hpp"
#include "shell/channel_text.hpp"
#include "shell/ui_thread.hpp"
#include "shell/web_window.hpp"

namespace orvane::shell {

bool WebChannel::send_bytes(std::span<const std::uint8_t> bytes) {
  std::lock_guard order(bytes_mutex_);
  std::vector<std::uint8_t> joined;
  if (!partial_.empty()) {
    joined.reserve(partial_.size() + bytes.size());
    joined.assign(partial_.begin(), partial_.end());
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    partial_.clear();
    bytes = joined;
  }
  if (auto text = utf8_text_prefix(bytes)) {
    // A batch ending in E2 82 keeps those two bytes; AC at the start of the next completes the
    // euro sign.
    partial_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(*text), bytes.end());
    if (*text == 0) return !closed();
    return send(std::string(reinterpret_cast<const char*>(bytes.data()), *text), static_cast<int>(PayloadKind::text),
                *text);
  }
  return send(text::base64_encode(bytes), static_cast<int>(PayloadKind::base64), bytes.size());
}

bool WebChannel::send_json(const Json& message) {
  std::string text = message.dump();
  std::size_t cost = text.size();
  return send(std::move(text), static_cast<int>(PayloadKind::json), cost);
}

bool WebChannel::send(std::string payload, int kind, std::size_t cost) {
  {
    std::unique_lock lock(mutex_);
    // Room is tested before the cost is added, so a message larger than kHighWater still passes
    // once the count is below it.
    cv_.wait(lock, [&] { return closed_ || in_flight_ < kHighWater; });
    if (closed_) return false;
    in_flight_ += cost;
  }
  post_to_ui([self = shared_from_this(), payload = std::move(payload), kind, cost]() mutable {
    WebWindow* window = self->closed() ? nullptr : self->app_.find_window(self->label_);
    if (!window) {
      self->consumed(cost);
      return;
    }
    window->deliver(self->id_, std::move(payload), static_cast<PayloadKind>(kind), [self, cost](bool delivered) {
      // Closing first makes a sender woken by consumed see the closed channel and fail.
      if (!delivered) self->close();
      self->consumed(cost);
    });
  });
  return true;
}

void WebChannel::consumed(std::size_t cost) {
  {
    std::lock_guard lock(mutex_);
    // Clamped so that the unsigned count cannot wrap below zero.
    in_flight_ -= std::min(cost, in_flight_);
  }
  cv_.notify_all();
}

void WebChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool WebChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace orvane::shell
