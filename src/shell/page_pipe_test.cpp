#include "shell/page_pipe.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <vector>

namespace orvane::shell {
namespace {

TEST(PageFrame, FramesAndAnswersReadBackAsWritten) {
  const FrameHeader header = frame_header(0x01020304, 2, 3);
  std::vector<std::uint8_t> stream(header.begin(), header.end());
  stream.insert(stream.end(), {'a', 'b', 'c'});
  const FrameHeader empty = frame_header(7, 0, 0);
  stream.insert(stream.end(), empty.begin(), empty.end());

  FrameRead first = read_frame(stream);
  ASSERT_EQ(first.status, FrameRead::Status::complete);
  EXPECT_EQ(first.channel, 0x01020304U);
  EXPECT_EQ(first.kind, 2);
  EXPECT_EQ(std::string(first.payload.begin(), first.payload.end()), "abc");
  FrameRead second = read_frame(std::span(stream).subspan(first.size));
  ASSERT_EQ(second.status, FrameRead::Status::complete);
  EXPECT_EQ(second.channel, 7U);
  EXPECT_TRUE(second.payload.empty());
  EXPECT_EQ(first.size + second.size, stream.size());

  // Every cut short of a whole frame waits for more; a length past the limit is a broken stream.
  for (std::size_t cut = 0; cut < kFrameHeaderSize + 3; ++cut)
    EXPECT_EQ(read_frame(std::span(stream).first(cut)).status, FrameRead::Status::incomplete) << cut;
  const FrameHeader huge = frame_header(1, 2, kMaxFramePayload + 1);
  EXPECT_EQ(read_frame(huge).status, FrameRead::Status::broken);

  const Answer yes = answer(0xfffffffe, true);
  EXPECT_EQ(read_answer(yes).channel, 0xfffffffeU);
  EXPECT_TRUE(read_answer(yes).consumed && read_answer(yes).valid);
  EXPECT_FALSE(read_answer(answer(3, false)).consumed);
  EXPECT_TRUE(read_answer(answer(3, false)).valid);
  Answer odd = answer(3, true);
  odd[4] = 2;
  EXPECT_FALSE(read_answer(odd).valid);
}

// The page's end of the socket, read and answered by the test while the pipe runs on the main loop.
class PagePipeTest : public ::testing::Test {
 public:
  void SetUp() override {
    UniqueFd host;
    ASSERT_TRUE(make_page_socket_pair(host, page_));
    pipe_.emplace(std::move(host));
  }

  // Sends a message and records how it ends, by the message's name.
  void send(std::uint32_t channel, std::string payload, std::string name) {
    pipe_->send(channel, 2, std::move(payload),
                [this, name](bool consumed) { ended_.push_back(name + (consumed ? "+" : "-")); });
  }

  // Runs the loop and reads the page's end until `count` whole frames have come.
  std::vector<std::pair<std::uint32_t, std::string>> frames(std::size_t count) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.size() < count && std::chrono::steady_clock::now() < give_up) {
      g_main_context_iteration(nullptr, FALSE);
      std::uint8_t buffer[65536];
      ssize_t n = ::recv(page_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) unread_.insert(unread_.end(), buffer, buffer + n);
      for (FrameRead frame = read_frame(unread_); frame.status == FrameRead::Status::complete;
           frame = read_frame(unread_)) {
        out.emplace_back(frame.channel, std::string(frame.payload.begin(), frame.payload.end()));
        unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(frame.size));
      }
    }
    return out;
  }

  void answer_with(std::vector<Answer> answers, std::size_t settle_at = 0) {
    for (const Answer& a : answers) ASSERT_EQ(::send(page_.get(), a.data(), a.size(), MSG_NOSIGNAL), 5);
    settle(settle_at);
  }

  // Runs the loop until `count` messages have ended (or a moment has passed, for count 0).
  void settle(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(count ? 20000 : 100);
    while (ended_.size() < count && std::chrono::steady_clock::now() < give_up)
      g_main_context_iteration(nullptr, FALSE);
  }

  UniqueFd page_;
  std::optional<PagePipe> pipe_;
  std::vector<std::uint8_t> unread_;
  std::vector<std::string> ended_;
};

TEST_F(PagePipeTest, EachChannelsMessagesEndInOrderWhenThePageAnswers) {
  // Larger than the socket holds: written in parts as the page reads.
  const std::string big(3 * 1024 * 1024 + 17, 'x');
  send(1, "a1", "a1");
  send(2, big, "b1");
  send(1, "a2", "a2");
  send(2, "b2", "b2");
  auto got = frames(4);
  ASSERT_EQ(got.size(), 4U);
  EXPECT_EQ(got[0], std::make_pair(1U, std::string("a1")));
  EXPECT_EQ(got[1].first, 2U);
  EXPECT_EQ(got[1].second, big);
  EXPECT_EQ(got[2], std::make_pair(1U, std::string("a2")));
  EXPECT_EQ(got[3], std::make_pair(2U, std::string("b2")));
  settle(0);
  EXPECT_TRUE(ended_.empty()) << "a message ended before the page answered it";

  // Channel 2's receiver is quicker than channel 1's; the page no longer knows channel 1 by then.
  answer_with({answer(2, true), answer(2, true), answer(1, true), answer(1, false)}, 4);
  EXPECT_EQ(ended_, (std::vector<std::string>{"b1+", "b2+", "a1+", "a2-"}));
}

TEST_F(PagePipeTest, EverythingUnansweredEndsUnconsumedWhenThePageGoesOrBreaksTheProtocol) {
  struct Case {
    const char* what;
    std::function<void(PagePipeTest&)> act;
  };
  const Case cases[] = {
      {"the page closes its end", [](PagePipeTest& t) { t.page_.reset(); }},
      {"an answer for a channel with nothing sent", [](PagePipeTest& t) { t.answer_with({answer(9, true)}); }},
      {"an answer that is neither yes nor no",
       [](PagePipeTest& t) {
         Answer odd = answer(1, true);
         odd[4] = 7;
         t.answer_with({odd});
       }},
      {"the pipe is dropped", [](PagePipeTest& t) { t.pipe_.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ended_.clear();
    unread_.clear();
    send(1, "seen", "seen");
    ASSERT_EQ(frames(1).size(), 1U);
    send(1, std::string(4 * 1024 * 1024, 'y'), "unsent");  // more than the socket takes unread
    c.act(*this);
    settle(2);
    EXPECT_EQ(ended_, (std::vector<std::string>{"seen-", "unsent-"}));
    if (pipe_) {
      send(1, "later", "later");
      EXPECT_EQ(ended_.back(), "later-");
    }
  }
}

}  // namespace
}  // namespace orvane::shell
