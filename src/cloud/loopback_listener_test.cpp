// The sign-in listener on 127.0.0.1: it answers requests that do not complete the sign-in and goes
// on waiting, ends at the first that does, at the cancel signal or at its limit, and then its port
// is closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "cloud/loopback_listener.hpp"

namespace orvane::cloudsync {
namespace {

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends `text` (and keeps the connection open unless `close_after`), returns the whole answer.
std::string exchange(int port, const std::string& text) {
  const int fd = connect_to(port);
  if (fd < 0) return "(refused)";
  [[maybe_unused]] auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

const std::string kCompleting = "GET /?state=S&code=C HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\n";

struct RefusedCase {
  const char* name;
  std::string request;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ListenerRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Short limits so that the slow request is cut after a fraction of a second.
ListenerLimits test_limits() { return ListenerLimits{512, std::chrono::milliseconds(200), std::chrono::seconds(60)}; }

TEST_P(ListenerRefuses, AnswersNotFoundAndGoesOnWaiting) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  auto waited = std::async(std::launch::async, [&] { return (*listener)->wait(cancel, test_limits()); });

  EXPECT_TRUE(exchange(port, GetParam().request).starts_with(kNotFound));
  EXPECT_TRUE(exchange(port, kCompleting).starts_with("HTTP/1.1 200 OK\r\n"));
  auto query = waited.get();
  ASSERT_TRUE(query);
  EXPECT_EQ(*query, (QueryMap{{"state", "S"}, {"code", "C"}}));
  // The port is closed once the wait has ended: a second redirect finds nobody.
  EXPECT_EQ(connect_to(port), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListenerRefuses,
                         ::testing::Values(RefusedCase{"site_icon", "GET /favicon.ico HTTP/1.1\r\n\r\n"},
                                           RefusedCase{"no_code", "GET /?state=S HTTP/1.1\r\n\r\n"},
                                           RefusedCase{"no_state", "GET /?code=C HTTP/1.1\r\n\r\n"},
                                           // The buffer fills before the query's end: what was read has no code.
                                           RefusedCase{"oversized", "GET /?state=S&pad=" + std::string(600, 'x') +
                                                                        "&code=C HTTP/1.1\r\n\r\n"},
                                           // Never ends its head: cut after the read limit, answered and closed.
                                           RefusedCase{"slow", "GET /?state=S HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
                                           RefusedCase{"not_http", std::string("\x16\x03\x01\x02\x00", 5)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListenerEnds, AtTheCancelSignalWithItsPortClosed) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  auto waited = std::async(std::launch::async, [&] { return (*listener)->wait(cancel, ListenerLimits{}); });
  EXPECT_TRUE(exchange(port, "GET / HTTP/1.1\r\n\r\n").starts_with(kNotFound));
  cancel.signal();
  EXPECT_FALSE(waited.get());
  EXPECT_EQ(connect_to(port), -1);
}

TEST(ListenerEnds, AtItsLimitWithItsPortClosed) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  EXPECT_FALSE(
      (*listener)->wait(cancel, ListenerLimits{16384, std::chrono::milliseconds(50), std::chrono::milliseconds(50)}));
  EXPECT_EQ(connect_to(port), -1);
}

TEST(ListenerEnds, WhileAClientHoldsAConnectionOpen) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  auto waited = std::async(std::launch::async, [&] { return (*listener)->wait(cancel, ListenerLimits{}); });
  const int idle = connect_to(port);  // sends nothing
  ASSERT_GE(idle, 0);
  cancel.signal();
  EXPECT_FALSE(waited.get());
  ::close(idle);
}

}  // namespace
}  // namespace orvane::cloudsync
