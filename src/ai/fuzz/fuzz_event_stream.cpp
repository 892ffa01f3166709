// The event stream of a chat reply: any bytes, cut anywhere, give the same events as read whole;
// no text event is empty, and an end (done or error) comes at most once, last.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ai/event_stream.hpp"

namespace {

using orvane::ai::EventStreamReader;
using orvane::ai::StreamEvent;

// A short line limit, so that the fuzzer's inputs reach it.
constexpr std::size_t kLineLimit = 512;

std::vector<StreamEvent> read_cut(std::string_view stream, std::size_t step) {
  EventStreamReader reader(kLineLimit);
  std::vector<StreamEvent> events;
  for (std::size_t at = 0; at < stream.size(); at += step) reader.feed(stream.substr(at, step), events);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size; the rest is the stream.
  std::size_t step = 1 + data[0] % 17;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto whole = read_cut(stream, stream.size() + 1);
  if (read_cut(stream, step) != whole) std::abort();
  if (read_cut(stream, 1) != whole) std::abort();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    bool last = i + 1 == whole.size();
    if (whole[i].kind == StreamEvent::Kind::Text && whole[i].text.empty()) std::abort();
    if (whole[i].kind != StreamEvent::Kind::Text && !last) std::abort();
    if (whole[i].kind == StreamEvent::Kind::Error && whole[i].text.empty()) std::abort();
  }
  return 0;
}
