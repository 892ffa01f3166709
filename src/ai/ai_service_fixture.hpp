/*
 * Lets a test call the assistant's commands by name, as a window would, against a local HTTP
 * service. Set-up creates the client, registers its commands and stores one key; a test then
 * scripts the service's reply and starts a chat or lists models. Chat events gather in a recorder
 * that the test keeps, while the service records the requests it received.
 */
#pragma once
// The assistant's commands wired to keys in memory and an OpenAI-style service of the tests' own
// on 127.0.0.1 (ai_service_test.cpp, ai_tls_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/ai_commands.hpp"
#include "ai/ai_test_support.hpp"
#include "credentials/memory_backend.hpp"
#include "lib/testing/bridge_fakes.hpp"

namespace orvane::ai::testing {

inline constexpr const char* kKey = "sk-test-0123456789";

// One server-sent event, ended by the blank line. data_line("hi") gives data:
// {"choices":[{"delta":{"content":"hi"}}]}, and dump() escapes line breaks in the content, so the
// event stays on one data line.
inline std::string data_line(const std::string& content) {
  return "data: " + Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

class AiServiceTest : public ::testing::Test {
 protected:
  // The commands refer to the client they were registered with, so replacing client_, for instance
  // to use other limits, has to go together with registering them again.
  void start(AiLimits limits = {}) {
    client_ = std::make_unique<AiClient>(store_, limits);
    register_ai_commands(registry_, *client_);
  }
  // The key goes straight into the store, so these tests do not depend on ai_set_key.
  void SetUp() override {
    start();
    ASSERT_TRUE(store_.store_secret(credentials::kAiService, "openAICompatible", kKey));
  }

  bridge::Result call(std::string_view name, const Json& args) {
    orvane::testing::FakeCallContext caller;
    return registry_.call(name, args, caller);
  }
  bridge::Result models() {
    return call("ai_models", {{"provider", "openAICompatible"}, {"baseUrl", service_.base_url()}});
  }

  Json chat_args(std::uint32_t id) {
    return Json{{"requestId", id},
                {"provider", "openAICompatible"},
                {"baseUrl", service_.base_url()},
                {"model", "coder-1"},
                {"messages",
                 Json::array({{{"role", "system"}, {"content", "Be brief."}}, {{"role", "user"}, {"content", "ls?"}}})},
                {"onEvent", Json::object()}};
  }
  // Starts a chat whose events the returned window records.
  std::shared_ptr<EventRecorder> chat(std::uint32_t id = 1, std::string label = "main") {
    // Shared because events may still arrive after this method returns and the local caller is
    // gone.
    auto events = std::make_shared<EventRecorder>();
    ChatCaller caller(events, std::move(label));
    auto started = registry_.call("ai_chat", chat_args(id), caller);
    EXPECT_TRUE(started) << started.error();
    // The check above does not stop the test, so the result is read only when there is one.
    if (started) {
      EXPECT_EQ(*started, Json(nullptr));
    }
    return events;
  }

  // A streamed reply of these pieces, each written after `delay`.
  void stream_reply(const std::vector<std::string>& pieces, std::chrono::milliseconds delay = {}) {
    // The pieces are captured by value here and again in the inner lambda: the handler runs after
    // this method has returned, and the provider after the handler has.
    service_.server().Post("/v1/chat/completions", [this, pieces, delay](const httplib::Request& request,
                                                                         httplib::Response& response) {
      service_.record(request);
      response.set_chunked_content_provider("text/event-stream", [pieces, delay](std::size_t, httplib::DataSink& sink) {
        for (const auto& piece : pieces) {
          if (delay.count() > 0) std::this_thread::sleep_for(delay);
          // A failed write means the client has gone, as after a cancel, so returning false ends
          // the stream early.
          if (!sink.write(piece.data(), piece.size())) return false;
        }
        // Marks the chunked body as complete; the client then sees a normal end instead of a
        // broken connection.
        sink.done();
        return true;
      });
    });
  }

  // Members are destroyed from the bottom up, so the client goes before the store it refers to,
  // and the store before the backend it was built on.
  credentials::MemoryBackend backend_;
  credentials::CredentialStore store_{backend_};
  bridge::Registry registry_;
  FakeService service_;  // outlives the client, whose streams end first
  std::unique_ptr<AiClient> client_;
};

}  // namespace orvane::ai::testing
