#include "ai/event_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::ai {
namespace {

using Kind = StreamEvent::Kind;

StreamEvent text(std::string t) { return {Kind::Text, std::move(t)}; }
StreamEvent done() { return {Kind::Done, {}}; }
StreamEvent error(std::string t) { return {Kind::Error, std::move(t)}; }

std::string chunk(const std::string& content) {
  return R"({"choices":[{"delta":{"content":")" + content + R"("},"index":0}]})";
}

std::vector<StreamEvent> read_in_pieces(const std::vector<std::string>& pieces, std::size_t max_line = kMaxStreamLine) {
  EventStreamReader reader(max_line);
  std::vector<StreamEvent> out;
  for (const auto& piece : pieces) reader.feed(piece, out);
  return out;
}

std::vector<StreamEvent> read_whole(const std::string& stream) { return read_in_pieces({stream}); }

// A reply as services send it: a role chunk, comments, an event name, CRLF and CR line ends, a
// keep-alive text, empty data lines, text in several scripts (so pieces cut UTF-8 sequences),
// a finish chunk, the marker, and data after it that must not be read.
const std::string kScripted =
    ": keep-alive comment\n"
    "event: message\r\n"
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"},\"index\":0}]}\n\n"
    "data: " +
    chunk("Hel") +
    "\r\n\r\n"
    "data:" +
    chunk("lo, w\\u00f6rld ") +
    "\r\r"
    "data: " +
    chunk("\xE2\x82\xAC \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D") +
    "\n"
    "data:\n"
    "data: \n"
    "data: still thinking\n"
    "\t data: " +
    chunk("!") +
    "  \n"
    "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n"
    "data: [DONE]\n"
    "data: " +
    chunk("after the end") + "\n";

const std::vector<StreamEvent> kScriptedEvents = {
    text("Hel"), text("lo, w\xC3\xB6rld "), text("\xE2\x82\xAC \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
    text("!"), done()};

TEST(EventStream, ReadsTheScriptedReplyWhole) { EXPECT_EQ(read_whole(kScripted), kScriptedEvents); }

TEST(EventStream, EveryCutInTwoOrThreeGivesTheSameEvents) {
  for (std::size_t i = 0; i <= kScripted.size(); ++i) {
    ASSERT_EQ(read_in_pieces({kScripted.substr(0, i), kScripted.substr(i)}), kScriptedEvents) << "cut at " << i;
    std::size_t j = (i * 7 + 3) % (kScripted.size() + 1);
    auto [a, b] = std::minmax(i, j);
    ASSERT_EQ(read_in_pieces({kScripted.substr(0, a), kScripted.substr(a, b - a), kScripted.substr(b)}),
              kScriptedEvents)
        << "cuts at " << a << " and " << b;
  }
}

TEST(EventStream, ByteByByteGivesTheSameEvents) {
  std::vector<std::string> bytes;
  for (char c : kScripted) bytes.emplace_back(1, c);
  EXPECT_EQ(read_in_pieces(bytes), kScriptedEvents);
}

struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<StreamEvent> events;
};

class EventStreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EventStreamCases, GivesTheEvents) {
  const auto& c = GetParam();
  EXPECT_EQ(read_whole(c.stream), c.events);
  std::vector<std::string> bytes;
  for (char ch : c.stream) bytes.emplace_back(1, ch);
  EXPECT_EQ(read_in_pieces(bytes), c.events) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EventStreamCases,
    ::testing::Values(
        StreamCase{"DoneWithoutSpace", "data:[DONE]\n", {done()}},
        StreamCase{"DoneWithSpaces", "data:  [DONE] \n", {done()}},
        // The stream may just end: the caller then finishes the answer; a last line without its
        // end is dropped.
        StreamCase{"NoMarker", "data: " + chunk("a") + "\n", {text("a")}},
        StreamCase{"UnfinishedLastLine", "data: " + chunk("a") + "\ndata: " + chunk("b"), {text("a")}},
        StreamCase{"ErrorAfterText",
                   "data: " + chunk("partial") + "\ndata: {\"error\":{\"message\":\"Rate limit reached\"}}\n" +
                       "data: " + chunk("never") + "\n",
                   {text("partial"), error("Rate limit reached")}},
        StreamCase{"ErrorWithoutMessage", "data: {\"error\":\"boom\"}\n", {error("The AI service reported an error.")}},
        StreamCase{"ErrorWithNonStringMessage",
                   "data: {\"error\":{\"message\":42}}\n",
                   {error("The AI service reported an error.")}},
        StreamCase{"EmptyAndNonStringContent",
                   "data: " + chunk("") + "\ndata: {\"choices\":[{\"delta\":{\"content\":null}}]}\n" +
                       "data: {\"choices\":[]}\ndata: [1,2]\ndata: \"text\"\ndata: {\"choices\":[7]}\n",
                   {}},
        StreamCase{"OnlyFirstChoice",
                   R"(data: {"choices":[{"delta":{"content":"one"}},{"delta":{"content":"two"}}]})"
                   "\n",
                   {text("one")}},
        StreamCase{"NotDataLines", "dataX: " + chunk("no") + "\nDATA: " + chunk("no") + "\nid: 4\nretry: 10\n", {}},
        StreamCase{"InvalidUtf8Replaced",
                   "data: " +
                       chunk("a\xFF"
                             "b") +
                       "\n",
                   {text("a\xEF\xBF\xBD"
                         "b")}},
        StreamCase{"NestedTooDeep", "data: " + std::string(500, '[') + "\ndata: " + chunk("ok") + "\n", {text("ok")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventStream, AnEndlessLineEndsTheStreamWithAClearError) {
  const std::size_t limit = 64;
  EventStreamReader reader(limit);
  std::vector<StreamEvent> out;
  reader.feed("data: " + chunk("ok") + "\n", out);
  ASSERT_EQ(out, std::vector<StreamEvent>{text("ok")});
  // The line grows piece by piece without ever ending.
  for (int i = 0; i < 100 && !reader.ended(); ++i) reader.feed(std::string(10, 'x'), out);
  EXPECT_TRUE(reader.ended());
  EXPECT_EQ(out, (std::vector<StreamEvent>{text("ok"), error(long_line_text(limit))}));
  EXPECT_EQ(long_line_text(limit), "The AI service sent a line longer than 64 bytes.");
  reader.feed("\ndata: [DONE]\n", out);  // nothing more after the end
  EXPECT_EQ(out.size(), 2u);
}

TEST(EventStream, ALineOfExactlyTheLimitIsRead) {
  std::string line = "data: " + chunk("fits");
  EXPECT_EQ(read_in_pieces({line + "\n"}, line.size()), std::vector<StreamEvent>{text("fits")});
  EXPECT_EQ(read_in_pieces({line + "\n"}, line.size() - 1),
            std::vector<StreamEvent>{error(long_line_text(line.size() - 1))});
}

}  // namespace
}  // namespace orvane::ai
