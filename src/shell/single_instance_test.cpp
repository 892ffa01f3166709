/*
 * Tests claiming and handing over through real Unix sockets in a temporary folder, with both ends
 * in one process. claim_instance plays the starting process and HandoverListener the running one;
 * send_request replaces the former where raw bytes are needed. The callback runs before the
 * acknowledgement is sent, so a test can check its counter as soon as the answer is in. The shape
 * of a request is checked separately by a table that needs no socket.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>

namespace orvane::shell {
namespace {

// Gives each test a folder of its own, so that no test meets the socket of another.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/orvane-si-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    // The inner folder is not created here, which leaves that step to claim_instance.
    socket_ = root_ / "orvane" / "instance.sock";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
  std::filesystem::path socket_;
};

TEST_F(SingleInstance, FirstBecomesPrimaryAndLaterStartsHandOver) {
  // Nobody is listening yet, so the request text is not sent.
  auto first = claim_instance(socket_, "unused");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary);
  // Atomic because the listener's thread increments it while the test reads it. Declared before
  // the listener, whose destructor joins that thread, so the counter outlives its last use.
  std::atomic<int> handovers = 0;
  HandoverListener listener(std::move(first->listener), [&] { ++handovers; });

  // Connects to the listener above although it is the same process, as the other end is served by
  // its own thread.
  auto handed = claim_instance(socket_, handover_request({"--flag", "file"}, "/home"));
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_FALSE(handed->primary);
  EXPECT_EQ(handovers, 1);  // counted before the acknowledgement was sent
}

// Connects to the listener, sends `bytes`, ends its side and returns the answer (empty: closed
// unanswered).
std::string send_request(const std::filesystem::path& socket, std::string_view bytes) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The struct is zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  // Differs from both an empty answer and the acknowledgement, so a failed connect cannot pass for
  // either.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return "connect failed";
  while (!bytes.empty()) {
    ssize_t n = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // the listener may drop an oversized request while it is still being sent
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd.get(), SHUT_WR);
  std::string answer;
  char buf[64];
  // Ends at an error as well as at the end of the stream: a listener that closes with data unread
  // may cause a reset, which counts as unanswered too.
  for (ssize_t n; (n = ::recv(fd.get(), buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  return answer;
}

// Claims the socket but leaves starting the listener to each test, which can then choose its
// limits.
class HandoverSocket : public SingleInstance {
 protected:
  void SetUp() override {
    SingleInstance::SetUp();
    auto claim = claim_instance(socket_, "");
    ASSERT_TRUE(claim && claim->primary);
    listener_fd_ = std::move(claim->listener);
  }
  UniqueFd listener_fd_;
  // A fixture member, so it outlives the listener that each test creates as a local.
  std::atomic<int> handovers_ = 0;
};

TEST_F(HandoverSocket, GarbageOpensNoWindow) {
  HandoverListener listener(std::move(listener_fd_), [&] { ++handovers_; });
  // The text starting with a null byte needs its explicit length, or it would be read as empty.
  // The 100,000 brackets exceed the default limit of 8192 bytes and are dropped for size; the
  // other entries are read to their end and fail the shape check.
  const std::string garbage[] = {"",
                                 "hello",
                                 std::string("\x00\xff\xfe", 3),
                                 "{",
                                 "null",
                                 "[]",
                                 R"({"args":[]})",
                                 R"({"args":"x","cwd":"/"})",
                                 std::string(100'000, '['),
                                 "ok\n"};
  // Thirty requests send each of the ten entries three times. That is more than the eight client
  // slots, so slots have to be freed along the way.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(send_request(socket_, garbage[i % std::size(garbage)]), "") << i;
  EXPECT_EQ(handovers_, 0);
  // The listener still serves a real hand-over afterwards.
  EXPECT_EQ(send_request(socket_, handover_request({}, "/")), "ok\n");
  EXPECT_EQ(handovers_, 1);
}

TEST_F(HandoverSocket, OversizedRequestIsDroppedUnanswered) {
  HandoverListener listener(
      std::move(listener_fd_), [&] { ++handovers_; }, HandoverLimits{.max_bytes = 1024});
  // The 2000 letters alone exceed the limit of 1024. The later request with 500 letters comes to
  // 523 bytes with its keys and punctuation, and is accepted by the same listener.
  EXPECT_EQ(send_request(socket_, handover_request({std::string(2000, 'a')}, "/")), "");
  EXPECT_EQ(handovers_, 0);
  EXPECT_EQ(send_request(socket_, handover_request({std::string(500, 'a')}, "/")), "ok\n");
  EXPECT_EQ(handovers_, 1);
}

TEST_F(HandoverSocket, SilentClientDoesNotHoldUpTheNextStart) {
  // A client that connects and never sends; it would be waited for far longer than the test runs.
  HandoverListener listener(
      std::move(listener_fd_), [&] { ++handovers_; }, HandoverLimits{.timeout = std::chrono::hours(1)});
  // Stays open to the end of the test and so keeps its slot while the next start is served.
  UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(silent.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  // Has to be answered while the silent client is still connected; the 30 seconds bound the wait
  // if it is not. The listener's destructor does not sit out the hour either, since the eventfd
  // interrupts its poll.
  auto handed = claim_instance(socket_, handover_request({}, "/"), std::chrono::seconds(30));
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_FALSE(handed->primary);
  EXPECT_EQ(handovers_, 1);
}

struct RequestCase {
  const char* name;
  // An owned string, because some rows compute their text.
  std::string text;
  bool accepted;
};

class HandoverRequestShape : public ::testing::TestWithParam<RequestCase> {};

TEST_P(HandoverRequestShape, OnlyTheExactShapeOpensAWindow) {
  EXPECT_EQ(is_handover_request(GetParam().text), GetParam().accepted);
}

// Built ties handover_request to the check that reads it. Array wraps a valid request to show that
// the top level must be an object, and ExtraKey fails on the member count alone. DeeplyNested has
// balanced brackets, so it is not refused for being cut short, and it reaches the check directly,
// without the listener's size limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverRequestShape,
    ::testing::Values(
        RequestCase{"Built", handover_request({"a", "b"}, "/tmp"), true},
        RequestCase{"NoArguments", R"({"args":[],"cwd":""})", true},
        RequestCase{"KeysInOtherOrder", R"({"cwd":"/","args":["x"]})", true}, RequestCase{"Empty", "", false},
        RequestCase{"Text", "open a window please", false}, RequestCase{"Null", "null", false},
        RequestCase{"Array", R"([{"args":[],"cwd":"/"}])", false}, RequestCase{"MissingCwd", R"({"args":[]})", false},
        RequestCase{"MissingArgs", R"({"cwd":"/"})", false},
        RequestCase{"ExtraKey", R"({"args":[],"cwd":"/","run":"rm"})", false},
        RequestCase{"ArgsNotArray", R"({"args":"x","cwd":"/"})", false},
        RequestCase{"ArgNotString", R"({"args":[1],"cwd":"/"})", false},
        RequestCase{"CwdNotString", R"({"args":[],"cwd":null})", false},
        RequestCase{"TrailingGarbage", R"({"args":[],"cwd":"/"}x)", false},
        RequestCase{"DeeplyNested",
                    R"({"args":)" + std::string(100'000, '[') + std::string(100'000, ']') + R"(,"cwd":"/"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingleInstance, StaleSocketOfCrashedInstanceIsTakenOver) {
  {
    auto crashed = claim_instance(socket_, "");
    ASSERT_TRUE(crashed && crashed->primary);
  }  // listener closed, socket file left behind
  // Without the leftover file the second claim would take the path for a missing socket instead of
  // the one for a refused connection.
  ASSERT_TRUE(std::filesystem::exists(socket_));
  auto next = claim_instance(socket_, "");
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->primary);
}

TEST_F(SingleInstance, RefusesAFolderOthersCanWrite) {
  // The mode is set by a separate chmod because the umask applies to newly created folders and
  // could remove the write bits this test needs.
  std::filesystem::create_directories(socket_.parent_path());
  ::chmod(socket_.parent_path().c_str(), 0777);
  auto claim = claim_instance(socket_, "");
  ASSERT_FALSE(claim);
  // Matches part of the text, as the full message also contains the random folder name.
  EXPECT_NE(claim.error().find("not private"), std::string::npos);
}

}  // namespace
}  // namespace orvane::shell
