// The sign-in listener on 127.0.0.1: it answers requests that do not complete the sign-in, and
// redirects of another attempt, and goes on waiting; it ends at the first redirect of its own
// attempt, at the cancel signal or at its limit, and then its port is closed. Slow or idle clients
// hold neither the wait past its limit nor the browser's redirect.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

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
const std::string kEarlierAttempt = "HTTP/1.1 400 Bad Request\r\n";

// Sends `head`, then one more byte every 100 ms until `stop`, whatever comes back; returns what
// came back.
std::string trickle(int port, const std::string& head, const std::atomic<bool>& stop) {
  const int socket = connect_to(port);
  if (socket < 0) return "(refused)";
  loopback::send_all(socket, head);
  const CancelSignal never;
  std::string answer;
  char buffer[4096];
  bool ended = false;
  while (!stop) {
    loopback::Watched watched[] = {{socket}};
    if (!ended && loopback::wait_readable(watched, never, 100) == loopback::Ready::Socket) {
      const long n = loopback::receive(socket, buffer, sizeof buffer);
      if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
      ended = n <= 0;
      continue;
    }
    if (ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loopback::send_all(socket, "x");
  }
  loopback::close(socket);
  return answer;
}

// The wait, on a thread of its own, for the attempt whose state is "S".
std::future<std::optional<QueryMap>> start_wait(LoopbackListener& listener, const CancelSignal& cancel,
                                                const ListenerLimits& limits) {
  return std::async(std::launch::async, [&listener, &cancel, limits] { return listener.wait("S", cancel, limits); });
}

struct RefusedCase {
  const char* name;
  std::string request;
  std::string answer = kNotFound;  // how the answer starts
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
  auto waited = start_wait(**listener, cancel, test_limits());

  EXPECT_TRUE(exchange(port, GetParam().request).starts_with(GetParam().answer));
  EXPECT_TRUE(exchange(port, kCompleting).starts_with("HTTP/1.1 200 OK\r\n"));
  auto query = waited.get();
  ASSERT_TRUE(query);
  EXPECT_EQ(*query, (QueryMap{{"state", "S"}, {"code", "C"}}));
  // The port is closed once the wait has ended: a second redirect finds nobody.
  EXPECT_EQ(connect_to(port), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerRefuses,
    ::testing::Values(
        RefusedCase{"site_icon", "GET /favicon.ico HTTP/1.1\r\n\r\n"},
        RefusedCase{"no_code", "GET /?state=S HTTP/1.1\r\n\r\n"},
        RefusedCase{"no_state", "GET /?code=C HTTP/1.1\r\n\r\n"},
        // The buffer fills before the query's end: what was read has no code.
        RefusedCase{"oversized", "GET /?state=S&pad=" + std::string(600, 'x') + "&code=C HTTP/1.1\r\n\r\n"},
        // Never ends its head: cut after the read limit, answered and closed.
        RefusedCase{"slow", "GET /?state=S HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
        RefusedCase{"not_http", std::string("\x16\x03\x01\x02\x00", 5)},
        // A redirect of another attempt: a stale tab, or another program.
        RefusedCase{"other_state", "GET /?state=T&code=C HTTP/1.1\r\n\r\n", kEarlierAttempt},
        RefusedCase{"other_state_error", "GET /?state=S2&error=access_denied HTTP/1.1\r\n\r\n", kEarlierAttempt},
        RefusedCase{"other_state_no_code", "GET /?state=T HTTP/1.1\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListenerEnds, AtTheCancelSignalWithItsPortClosed) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  auto waited = start_wait(**listener, cancel, ListenerLimits{});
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
  EXPECT_FALSE((*listener)->wait("S", cancel,
                                 ListenerLimits{16384, std::chrono::milliseconds(50), std::chrono::milliseconds(50)}));
  EXPECT_EQ(connect_to(port), -1);
}

TEST(ListenerEnds, WhileAClientHoldsAConnectionOpen) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  auto waited = start_wait(**listener, cancel, ListenerLimits{});
  const int idle = connect_to(port);  // sends nothing
  ASSERT_GE(idle, 0);
  cancel.signal();
  EXPECT_FALSE(waited.get());
  loopback::close(idle);
}

struct TrickleCase {
  const char* name;
  std::string head;
};

void PrintTo(const TrickleCase& c, std::ostream* out) { *out << c.name; }

class ListenerTrickled : public ::testing::TestWithParam<TrickleCase> {};

// A byte every 100 ms, against 300 ms for a request and 1.5 s for the whole wait: the client is
// answered within its own time, and the wait ends at its limit all the same.
TEST_P(ListenerTrickled, AnswersInTheRequestsTimeAndEndsAtItsLimit) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  auto waited = start_wait(**listener, cancel,
                           ListenerLimits{16384, std::chrono::milliseconds(300), std::chrono::milliseconds(1500)});
  std::atomic<bool> stop = false;
  auto answer = std::async(std::launch::async, [&] { return trickle(port, GetParam().head, stop); });

  const bool ended = waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "still waiting 5 s into a 1.5 s wait";
  if (!ended) cancel.signal();
  EXPECT_FALSE(waited.get());
  stop = true;
  EXPECT_TRUE(answer.get().starts_with(kNotFound));
  EXPECT_EQ(connect_to(port), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListenerTrickled,
                         ::testing::Values(TrickleCase{"in_the_request", "GET /?state=S"},
                                           TrickleCase{"after_the_request", "GET /favicon.ico HTTP/1.1\r\n\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HeldCase {
  const char* name;
  int clients;       // connections opened before the redirect, and kept open
  std::string sent;  // by each of them
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class ListenerHeld : public ::testing::TestWithParam<HeldCase> {};

// Other clients hold connections open well within their time (a minute): the browser's redirect is
// served at once all the same, even when they are more than the listener keeps open, and the
// oldest of those are closed unanswered.
TEST_P(ListenerHeld, StillServesTheRedirectAtOnce) {
  const HeldCase& c = GetParam();
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const int port = (*listener)->port();
  CancelSignal cancel;
  const ListenerLimits limits{16384, std::chrono::seconds(60), std::chrono::seconds(120)};
  auto waited = start_wait(**listener, cancel, limits);
  std::vector<int> held;
  for (int i = 0; i < c.clients; ++i) {
    held.push_back(connect_to(port));
    EXPECT_GE(held.back(), 0) << "client " << i;
    loopback::send_all(held.back(), c.sent);
  }
  const CancelSignal never;
  for (std::size_t i = 0; i + limits.connections < held.size(); ++i) {
    loopback::Watched watched[] = {{held[i]}};
    char byte = 0;
    EXPECT_TRUE(loopback::wait_readable(watched, never, 10'000) == loopback::Ready::Socket &&
                loopback::receive(held[i], &byte, 1) <= 0)
        << "client " << i << " is still open";
  }

  auto answer = std::async(std::launch::async, [&] { return exchange(port, kCompleting); });
  const bool served = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(served) << "the redirect waited behind the other clients";
  if (!served) cancel.signal();
  EXPECT_TRUE(answer.get().starts_with("HTTP/1.1 200 OK\r\n"));
  auto query = waited.get();
  for (const int socket : held)
    if (socket >= 0) loopback::close(socket);
  ASSERT_TRUE(query);
  EXPECT_EQ(*query, (QueryMap{{"state", "S"}, {"code", "C"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ListenerHeld,
                         ::testing::Values(HeldCase{"idle", 1, ""},
                                           HeldCase{"unfinished_request", 1, "GET /favicon.ico HTTP/1.1\r\n"},
                                           HeldCase{"more_than_it_keeps", 12, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::cloudsync
