/*
 * Runs one chat request through libcurl's multi interface on the calling thread and turns the
 * streamed reply into token events and a closing event. The loop drives the transfer; libcurl
 * hands body bytes to the write callback, which parses them and gathers text in a coalescer, and
 * both callback and loop send what has fallen due. They share a state object on the loop's stack.
 * Another thread may cancel at any time through the control, which is checked before each send and
 * wakes the sleeping loop.
 */
#include "ai/chat_stream.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ai/curl_request.hpp"
#include "ai/event_stream.hpp"
#include "ai/model_list.hpp"
#include "ai/token_coalescer.hpp"

namespace orvane::ai {
namespace {

using Clock = TokenCoalescer::Clock;

// What the transfer's callbacks learn while the loop runs.
struct StreamState {
  StreamState(const AiLimits& limits, StreamControl& control, const std::function<void(const Json&)>& send)
      : limits(limits), control(control), send(send), reader(limits.max_stream_line), coalescer(limits.token_delay) {}

  const AiLimits& limits;
  StreamControl& control;
  const std::function<void(const Json&)>& send;
  CURL* easy = nullptr;
  EventStreamReader reader;
  TokenCoalescer coalescer;
  std::vector<StreamEvent> events;
  std::optional<StreamEvent> ending;  // Done or Error from the stream itself
  // Empty until the first body bytes arrive, which is why refused() is false before then.
  std::optional<long> status;
  std::string error_body;  // the start of a refusal's body
  // Tells a transfer we aborted ourselves at the size limit from one that really failed; libcurl
  // reports both as errors.
  bool error_body_cut = false;

  bool refused() const { return status && (*status < 200 || *status > 299); }

  void send_text(std::optional<std::string> text) {
    if (text && !control.cancelled()) send(token_event(std::move(*text)));
  }
};

// Returning fewer bytes than were offered makes libcurl abort the transfer. The zeros below use
// this for a cancel, an oversized refusal and the end of the answer.
std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<StreamState*>(user);
  std::size_t bytes = size * count;
  if (state->control.cancelled()) return 0;
  if (!state->status) {
    long status = 0;
    curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
    state->status = status;
  }
  if (state->refused()) {
    // The append never exceeds the room, so this cannot wrap below zero. With a limit of 10 and 8
    // bytes held, 5 more add 2 and stop the transfer.
    std::size_t room = state->limits.max_error_body - state->error_body.size();
    state->error_body.append(data, std::min(bytes, room));
    if (bytes <= room) return bytes;
    state->error_body_cut = true;
    return 0;  // the message is at the start; the rest is not read
  }
  state->events.clear();
  state->reader.feed(std::string_view(data, bytes), state->events);
  Clock::time_point now = Clock::now();
  for (auto& event : state->events) {
    if (event.kind == StreamEvent::Kind::Text)
      state->coalescer.append(event.text, now);
    else
      state->ending = std::move(event);
  }
  // Text still pending stays in the coalescer; run_chat_stream flushes it before the final event.
  if (state->ending) return 0;  // nothing after the end of the answer is read
  state->send_text(state->coalescer.take_due(now));
  return bytes;
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How long the loop may sleep: until the pending text falls due, and at most a second.
int wait_ms(const TokenCoalescer& coalescer) {
  constexpr int kLongest = 1000;
  auto deadline = coalescer.deadline();
  if (!deadline) return kLongest;
  // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the deadline. A deadline
  // already past gives a negative value, clamped to 0.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kLongest));
}

}  // namespace

Json token_event(std::string text) { return Json{{"kind", "token"}, {"text", std::move(text)}}; }
Json done_event() { return Json{{"kind", "done"}}; }
Json error_event(std::string message) { return Json{{"kind", "error"}, {"message", std::move(message)}}; }

std::string chat_request_body(const std::string& model, const Json& messages) {
  Json list = Json::array();
  // Only role and content are copied, and at() throws if either is missing.
  for (const Json& message : messages)
    list.push_back(Json{{"role", message.at("role")}, {"content", message.at("content")}});
  // Invalid UTF-8 is replaced instead of making dump() throw.
  return Json{{"model", model}, {"stream", true}, {"messages", std::move(list)}}.dump(
      -1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

void StreamControl::cancel() {
  // The flag is set before the wakeup, so the woken loop sees it. Without an attached loop the
  // flag alone is enough.
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  // Holding the mutex keeps detach() from returning, and the handle from being freed, during the
  // wakeup.
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

void StreamControl::attach(CURLM* multi) {
  std::lock_guard lock(mutex_);
  multi_ = multi;
}

void StreamControl::detach() {
  std::lock_guard lock(mutex_);
  multi_ = nullptr;
}

void run_chat_stream(const ChatJob& job, const AiLimits& limits, StreamControl& control,
                     const std::function<void(const Json&)>& send, const std::function<void()>& before_final) {
  // Cancellation is checked again after before_final, as it may arrive while that runs.
  auto finish = [&](const Json& event) {
    if (control.cancelled()) return;
    before_final();
    if (!control.cancelled()) send(event);
  };
  CurlRequest request(job.url, job.key.view(), limits.chat_timeout,
                      {"Accept: text/event-stream", "Content-Type: application/json"});
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!request.ready() || !multi) return finish(error_event(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));

  StreamState state(limits, control, send);
  state.easy = request.easy();
  curl_easy_setopt(request.easy(), CURLOPT_POST, 1L);
  curl_easy_setopt(request.easy(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
  // libcurl does not copy this body, so the job must outlive the transfer.
  curl_easy_setopt(request.easy(), CURLOPT_POSTFIELDS, job.body.c_str());
  curl_easy_setopt(request.easy(), CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(request.easy(), CURLOPT_WRITEDATA, &state);

  control.attach(multi.get());
  curl_multi_add_handle(multi.get(), request.easy());
  std::optional<CURLcode> result;
  while (!control.cancelled()) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // Text can fall due while no bytes arrive, so the callback alone would leave it waiting.
    state.send_text(state.coalescer.take_due(Clock::now()));
    // Checked before the transfer's result, because stopping at the end of the answer looks like a
    // write error to libcurl.
    if (state.ending) break;
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, wait_ms(state.coalescer), nullptr);
  }
  curl_multi_remove_handle(multi.get(), request.easy());
  // Must come before the multi handle is freed on return, or cancel() could wake a dead one.
  control.detach();
  if (control.cancelled()) return;

  if (state.ending) {
    state.send_text(state.coalescer.take_all());
    if (state.ending->kind == StreamEvent::Kind::Done) return finish(done_event());
    return finish(error_event(std::move(state.ending->text)));
  }
  long status = request.status();
  if (status < 200 || status > 299) {
    // A refusal's body is used if it arrived whole or was cut at our limit; after any other
    // failure only the status is reported.
    if (status != 0 && (result == CURLE_OK || state.error_body_cut))
      return finish(error_event(service_error_text(status, state.error_body)));
    if (status != 0 && result != CURLE_OK) return finish(error_event(service_error_text(status, "")));
  }
  // Reached on success and when no response came at all. A clean close without an end marker
  // counts as done.
  state.send_text(state.coalescer.take_all());
  if (result && *result == CURLE_OK) return finish(done_event());
  return finish(error_event(request.error_text(result.value_or(CURLE_FAILED_INIT))));
}

}  // namespace orvane::ai
