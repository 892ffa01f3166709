#pragma once
#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "ai/limits.hpp"
#include "credentials/secret_buffer.hpp"
#include "lib/bridge/json.hpp"

namespace orvane::ai {

// The events of one chat answer, as the window receives them.
Json token_event(std::string text);
Json done_event();
Json error_event(std::string message);

// The JSON body of a chat request: the model, stream true, and the messages (objects with
// `role` and `content`) in order.
std::string chat_request_body(const std::string& model, const Json& messages);

// Stops one stream from any thread: the stream's loop wakes at once, drops its HTTP transfer and
// sends nothing more. A send already under way on the stream's thread still completes.
class StreamControl {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  // The stream's thread registers the transfer loop that cancel() wakes, and takes it back
  // before freeing it.
  void attach(CURLM* multi);
  void detach();

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  CURLM* multi_ = nullptr;
};

struct ChatJob {
  std::string url;  // the endpoint's "/chat/completions" URL
  credentials::SecretText key;
  std::string body;  // chat_request_body
};

// Streams one chat answer on the calling thread until its end: token events (gathered for the
// limits' token delay), then exactly one done or error event, unless cancelled, in which case
// nothing more is sent. `before_final` runs just before the final event is sent.
void run_chat_stream(const ChatJob& job, const AiLimits& limits, StreamControl& control,
                     const std::function<void(const Json&)>& send, const std::function<void()>& before_final);

}  // namespace orvane::ai
