#pragma once
// Test support: the caller and event sink that command tests hand to the bridge.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"

namespace orvane::testing {

// A caller in the window `label` that passes no channels.
class FakeCallContext : public bridge::CallContext {
 public:
  explicit FakeCallContext(std::string label = "main") : label_(std::move(label)) {}
  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json&) const override { return nullptr; }

 private:
  std::string label_;
};

struct EmittedEvent {
  std::string name;
  Json payload;
};

// Keeps every event emitted, from any thread. Given a name, any other event fails the test.
class RecordingEventSink : public bridge::EventSink {
 public:
  RecordingEventSink() = default;
  explicit RecordingEventSink(std::string only) : only_(std::move(only)) {}

  void emit(std::string_view event, const Json& payload) override {
    if (only_) {
      EXPECT_EQ(event, *only_);
    }
    std::lock_guard lock(mutex_);
    events_.push_back(EmittedEvent{std::string(event), payload});
  }

  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Json> payloads() const {
    std::vector<Json> out;
    for (auto& e : events()) out.push_back(e.payload);
    return out;
  }
  // Every event as "name payload" lines, for looking for text that must never be sent.
  std::string text() const {
    std::string out;
    for (auto& e : events()) out += e.name + " " + e.payload.dump() + "\n";
    return out;
  }

 private:
  std::optional<std::string> only_;
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

}  // namespace orvane::testing
