#pragma once
// Test support: an OpenAI-style service on 127.0.0.1 and a window that records AI events.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/bridge/channel.hpp"
#include "lib/bridge/registry.hpp"

namespace orvane::ai::testing {

// An HTTP service on a free port of 127.0.0.1, run on its own threads; tests add the routes.
class FakeService {
 public:
  FakeService() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound and listening already; stop() only works once the accept loop runs.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeService() {
    release();
    server_.stop();
    thread_.join();
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  httplib::Server& server() { return server_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  // The requests as they arrived.
  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  std::vector<httplib::Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Handlers that must wait (a silent service, a stream stopped halfway) wait here until the test
  // releases them or the client goes away; they report which.
  enum class Wake { Released, ClientGone };
  Wake hold(const std::function<bool()>& client_there) {
    std::unique_lock lock(mutex_);
    while (!released_) {
      if (!client_there()) {
        client_gone_ = true;
        changed_.notify_all();
        return Wake::ClientGone;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return Wake::Released;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until a held handler has seen its client disconnect.
  bool wait_client_gone(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return client_gone_; });
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<httplib::Request> requests_;
  bool released_ = false;
  bool client_gone_ = false;
};

// The event channel of one chat request in a window.
class EventRecorder final : public bridge::Channel {
 public:
  bool send_bytes(std::span<const std::uint8_t>) override { return false; }
  bool send_json(const Json& message) override {
    std::lock_guard lock(mutex_);
    events_.push_back(message);
    changed_.notify_all();
    return !gone_;
  }
  // Every send fails from now on, as when the window has closed; the events are still kept.
  void set_gone() {
    std::lock_guard lock(mutex_);
    gone_ = true;
  }

  // Waits for the final event (done or error) and returns every event.
  std::vector<Json> wait_final(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !events_.empty() && events_.back()["kind"] != "token"; });
    return events_;
  }
  // Waits for the first event.
  bool wait_any(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return !events_.empty(); });
  }
  std::vector<Json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
  bool gone_ = false;
};

// The answer text of recorded events: the tokens joined.
inline std::string answer_text(const std::vector<Json>& events) {
  std::string text;
  for (const auto& event : events)
    if (event["kind"] == "token") text += event["text"].get<std::string>();
  return text;
}

// A caller in a window whose channel argument is `channel`.
class ChatCaller : public bridge::CallContext {
 public:
  explicit ChatCaller(bridge::ChannelPtr channel, std::string label = "main")
      : channel_(std::move(channel)), label_(std::move(label)) {}
  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json&) const override { return channel_; }

 private:
  bridge::ChannelPtr channel_;
  std::string label_;
};

}  // namespace orvane::ai::testing
