/*
 * Fetches the model list with one blocking curl GET and passes the body to read_models. While curl
 * runs, keep_body gathers the reply in a BodySink and aborts the transfer once the limit would be
 * passed. request_models then tests the outcome in a fixed order: too large, transfer failed,
 * refused by status, and last a list to parse.
 */
#include "ai/model_request.hpp"

#include "ai/curl_request.hpp"

namespace orvane::ai {
namespace {

struct BodySink {
  std::string body;
  std::size_t limit;
  bool too_large = false;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  std::size_t bytes = size * count;
  // Tested before appending, so the body never outgrows the limit. With a limit of 10 and 8 bytes
  // held, 2 more still fit, but a chunk of 3 is dropped whole.
  if (sink->body.size() + bytes > sink->limit) {
    sink->too_large = true;
    return 0;  // ends the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

}  // namespace

std::string models_too_large_text(std::size_t limit) {
  return "The AI service's model list is larger than " + std::to_string(limit / 1024) + " KiB.";
}

std::expected<std::vector<Model>, std::string> request_models(const std::string& url, std::string_view key,
                                                              const AiLimits& limits) {
  CurlRequest request(url, key, limits.models_timeout);
  if (!request.ready()) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
  BodySink sink{.body = {}, .limit = limits.max_models_body};
  curl_easy_setopt(request.easy(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(request.easy(), CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(request.easy(), CURLOPT_WRITEDATA, &sink);
  CURLcode result = curl_easy_perform(request.easy());
  long status = request.status();
  // A status of 0 counts as refused too, which is why the too-large branch excludes it before
  // quoting the service.
  bool refused = status < 200 || status > 299;
  // Must come before the check of result: the aborted write also makes curl report a failure, and
  // its text would hide the real cause.
  if (sink.too_large) {
    // A refusal's message lies at the start of its body; a model list must be whole.
    if (refused && status != 0) return std::unexpected(service_error_text(status, sink.body));
    return std::unexpected(models_too_large_text(limits.max_models_body));
  }
  if (result != CURLE_OK) return std::unexpected(request.error_text(result));
  if (refused) return std::unexpected(service_error_text(status, sink.body));
  return read_models(sink.body);
}

}  // namespace orvane::ai
