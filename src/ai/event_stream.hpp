#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

// What the streamed reply of a chat request says, in order.
struct StreamEvent {
  enum class Kind {
    Text,   // more answer text (never empty)
    Done,   // the "[DONE]" marker: the answer is complete
    Error,  // the service reported an error, or the stream cannot be read on
  };
  Kind kind;
  std::string text;  // the answer text, or the error message
  bool operator==(const StreamEvent&) const = default;
};

// The longest line of the event stream kept while waiting for its end.
inline constexpr std::size_t kMaxStreamLine = 1024 * 1024;

// Reads the server-sent events of a chat reply as its bytes arrive, split anywhere. Lines end
// with LF, CR or CRLF; each complete line is decoded as UTF-8 (invalid sequences replaced) and
// trimmed. Only "data:" lines count: "[DONE]" ends the stream, a JSON object with `error` ends
// it with that error, and `choices[0].delta.content` adds text; payloads that are not JSON
// (keep-alive texts), comments, event names and empty lines are skipped. A line longer than the
// limit ends the stream with an error. After Done or Error the rest of the input is ignored; an
// unfinished last line is dropped at the end of the body.
class EventStreamReader {
 public:
  explicit EventStreamReader(std::size_t max_line = kMaxStreamLine) : max_line_(max_line) {}

  // Reads the next piece of the body; appends the events it completes to `out`.
  void feed(std::string_view bytes, std::vector<StreamEvent>& out);
  // True once Done or Error has been given.
  bool ended() const { return ended_; }

 private:
  void take_line(std::vector<StreamEvent>& out);

  std::size_t max_line_;
  std::string line_;
  bool after_cr_ = false;  // the last byte was CR: a LF right after it ends no second line
  bool ended_ = false;
};

// What one trimmed "data:" payload says; nothing to say gives an empty Text event.
StreamEvent read_stream_payload(std::string_view payload);

// The error of a line longer than `max_line` bytes.
std::string long_line_text(std::size_t max_line);

}  // namespace orvane::ai
