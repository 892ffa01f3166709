#include "shell/web_channel.hpp"

#include "lib/text/encoding.hpp"
#include "shell/application.hpp"
#include "shell/ui_thread.hpp"
#include "shell/web_window.hpp"

namespace orvane::shell {

bool WebChannel::send_bytes(std::span<const std::uint8_t> bytes) {
  return send(text::base64_encode(bytes), true, bytes.size());
}

bool WebChannel::send_json(const Json& message) {
  std::string text = message.dump();
  std::size_t cost = text.size();
  return send(std::move(text), false, cost);
}

bool WebChannel::send(std::string payload, bool binary, std::size_t cost) {
  {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return closed_ || in_flight_ < kHighWater; });
    if (closed_) return false;
    in_flight_ += cost;
  }
  post_to_ui([self = shared_from_this(), payload = std::move(payload), binary, cost]() mutable {
    WebWindow* window = self->closed() ? nullptr : self->app_.find_window(self->label_);
    if (!window) {
      self->consumed(cost);
      return;
    }
    window->deliver(self->id_, std::move(payload), binary, [self, cost](bool delivered) {
      if (!delivered) self->close();
      self->consumed(cost);
    });
  });
  return true;
}

void WebChannel::consumed(std::size_t cost) {
  {
    std::lock_guard lock(mutex_);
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
