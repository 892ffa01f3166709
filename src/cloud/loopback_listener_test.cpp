// The sign-in listener on 127.0.0.1: it answers requests that do not complete the sign-in and goes
// on waiting, ends at the first that does, at the cancel signal or at its limit, and then its port
// is closed.
#include <gtest/gtest.h>

#include <future>

#include "cloud/loopback_listener.hpp"
#include "cloud/loopback_socket.hpp"
#include "cloud/loopback_test_client.hpp"

namespace orvane::cloudsync {
namespace {

using loopback::connect_to;

// Sends `text` and keeps the connection open until the listener closes it; returns the whole answer.
std::string exchange(int port, const std::string& text) {
  const int socket = connect_to(port);
  if (socket < 0) return "(refused)";
  loopback::send_all(socket, text);
  std::string answer;
  char buffer[4096];
  long n = 0;
  while ((n = loopback::receive(socket, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  loopback::close(socket);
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
  loopback::close(idle);
}

}  // namespace
}  // namespace orvane::cloudsync
