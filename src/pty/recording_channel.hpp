#pragma once
// A channel for tests and measurements that records what a session sends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/bridge/channel.hpp"

namespace orvane::pty {

class RecordingChannel final : public bridge::Channel {
 public:
  using Message = std::variant<std::vector<std::uint8_t>, Json>;

  bool send_bytes(std::span<const std::uint8_t> bytes) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !held_; });
    ++attempts_;
    if (gone_) return false;
    messages_.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    output_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    changed_.notify_all();
    return true;
  }

  bool send_json(const Json& message) override {
    std::lock_guard lock(mutex_);
    ++attempts_;
    if (gone_) return false;
    messages_.emplace_back(message);
    changed_.notify_all();
    return true;
  }

  // From now on every send fails, as when the receiving window is gone.
  void set_gone() {
    std::lock_guard lock(mutex_);
    gone_ = true;
  }

  // While held, output waits in send_bytes, as for a window that does not take it (hidden, or
  // behind on acknowledging); release() lets it through.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // The first JSON message, once it has arrived.
  std::optional<Json> wait_json(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& m : messages_)
        if (auto* j = std::get_if<Json>(&m)) {
          found = *j;
          return true;
        }
      return false;
    });
    return found;
  }

  bool wait_output(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return output_.find(needle) != std::string::npos; });
  }

  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::size_t attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  std::string output_;
  std::size_t attempts_ = 0;
  bool gone_ = false;
  bool held_ = false;
};

}  // namespace orvane::pty
