#include "ai/event_stream.hpp"

#include <algorithm>

#include "lib/bridge/json_reader.hpp"
#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"

namespace orvane::ai {
namespace {

constexpr std::string_view kDataField = "data:";
constexpr std::string_view kDoneMarker = "[DONE]";
constexpr std::string_view kReportedError = "The AI service reported an error.";

}  // namespace

std::string long_line_text(std::size_t max_line) {
  return "The AI service sent a line longer than " + std::to_string(max_line) + " bytes.";
}

StreamEvent read_stream_payload(std::string_view payload) {
  if (payload == kDoneMarker) return {StreamEvent::Kind::Done, {}};
  auto json = read_json(payload);
  if (!json || !json->is_object()) return {StreamEvent::Kind::Text, {}};
  if (auto error = json->find("error"); error != json->end()) {
    if (error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && message->is_string())
        return {StreamEvent::Kind::Error, message->get<std::string>()};
    }
    return {StreamEvent::Kind::Error, std::string(kReportedError)};
  }
  auto choices = json->find("choices");
  if (choices == json->end() || !choices->is_array() || choices->empty()) return {StreamEvent::Kind::Text, {}};
  const Json& first = (*choices)[0];
  if (!first.is_object()) return {StreamEvent::Kind::Text, {}};
  auto delta = first.find("delta");
  if (delta == first.end() || !delta->is_object()) return {StreamEvent::Kind::Text, {}};
  auto content = delta->find("content");
  if (content == delta->end() || !content->is_string()) return {StreamEvent::Kind::Text, {}};
  return {StreamEvent::Kind::Text, content->get<std::string>()};
}

void EventStreamReader::feed(std::string_view bytes, std::vector<StreamEvent>& out) {
  while (!bytes.empty() && !ended_) {
    if (after_cr_ && bytes.front() == '\n') bytes.remove_prefix(1);
    after_cr_ = false;
    auto end = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
    auto length = static_cast<std::size_t>(end - bytes.begin());
    if (line_.size() + length > max_line_) {
      ended_ = true;
      line_.clear();
      out.push_back({StreamEvent::Kind::Error, long_line_text(max_line_)});
      return;
    }
    line_.append(bytes.substr(0, length));
    if (end == bytes.end()) return;
    after_cr_ = *end == '\r';
    bytes.remove_prefix(length + 1);
    take_line(out);
  }
}

void EventStreamReader::take_line(std::vector<StreamEvent>& out) {
  std::string decoded = text::utf8_lossy(line_);
  line_.clear();
  std::string_view line = text::trim_white_space(decoded);
  if (!line.starts_with(kDataField)) return;
  StreamEvent event = read_stream_payload(text::trim_white_space(line.substr(kDataField.size())));
  if (event.kind == StreamEvent::Kind::Text && event.text.empty()) return;
  if (event.kind != StreamEvent::Kind::Text) ended_ = true;
  out.push_back(std::move(event));
}

}  // namespace orvane::ai
