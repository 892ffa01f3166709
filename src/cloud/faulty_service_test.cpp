// The sync against a stand-in service that answers in ways a correct one never does: a conflict
// without its details, unreadable headers, server errors with and without a JSON body, a body
// that is not a sealed vault, a body that stalls. Each leaves the local vault as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "cloud/cloud_test_support.hpp"
#include "cloud/sync_rules.hpp"

namespace orvane::cloudsync {
namespace {

using testing::conn;
using testing::Pc;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A service on 127.0.0.1 whose GET and PUT /vault answers each test chooses.
class StandIn {
 public:
  // Both routes count a request before the chosen handler runs, so one that stalls or fails is
  // still seen by requests(). The handlers are copied into the routes and run on the server's
  // threads, so whatever they capture by reference must outlive this object.
  StandIn(Handler get, Handler put) {
    server_.Get("/vault", [this, get](const httplib::Request& req, httplib::Response& res) {
      count(req.method);
      get(req, res);
    });
    server_.Put("/vault", [this, put](const httplib::Request& req, httplib::Response& res) {
      count(req.method);
      put(req, res);
    });
    // Binding here, before the thread starts, picks a free port, so url() is valid as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server runs would be lost.
    for (int i = 0; i < 1000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The order matters: a handler still waiting in stall() would keep the server from ending and
  // join() would hang, so the waiters are released before the server stops.
  ~StandIn() {
    release();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Any method other than "GET" gives the PUT count.
  int requests(const std::string& method) const {
    std::lock_guard lock(mutex_);
    return method == "GET" ? gets_ : puts_;
  }
  // A body provider that stalls waits here until the test ends.
  void stall() {
    std::unique_lock lock(mutex_);
    // The flag is never reset, so a handler that gets here after release() passes straight through
    // instead of waiting for a notification that already went out.
    released_changed_.wait(lock, [this] { return released_; });
  }
  // May be called more than once: tests release early and the destructor does it again. Several
  // handlers can be waiting, hence notify_all().
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_changed_.notify_all();
  }

 private:
  void count(const std::string& method) {
    std::lock_guard lock(mutex_);
    (method == "GET" ? gets_ : puts_)++;
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards the flag and both counters, which the server's threads and the test share.
  mutable std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
  int gets_ = 0;
  int puts_ = 0;
};

Handler answer(int status, std::string body, httplib::Headers headers = {}) {
  // Captures by copy, so the handler outlives the arguments and gives the same answer to every
  // request. JSON bodies too go out as application/octet-stream, and an empty body sets no content
  // type.
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    for (const auto& [name, value] : headers) res.set_header(name, value);
    if (!body.empty()) res.set_content(body, "application/octet-stream");
  };
}

// Which half of the sync the test calls once the PC has started.
enum class Run { Download, Upload };

struct FaultCase {
  // Also the suffix of the generated test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  Run run;
  // Written to cloud.json as the version last seen. The cases with 0 stand for a PC that has a
  // vault but has seen no cloud version, where any valid copy is a conflict.
  std::int64_t known_version;
  Handler get;
  Handler put;
  // Members left out are not compared, so a conflict case need not spell out passphraseDiffers.
  Json expected_status;  // the members given must match
};

// GoogleTest finds this by argument lookup; without it a failure would print the raw bytes of the
// struct.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultyService : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyService, ShowsTheProblemAndKeepsTheLocalVault) {
  const FaultCase& c = GetParam();
  StandIn service(c.get, c.put);
  Pc pc(service.url());
  // Has to be set before start(), which builds the CloudSync from the options as they are then.
  pc.options.request_limit = std::chrono::milliseconds(500);
  pc.seal({conn("L1", "local.example")});
  pc.keep_token("session-token-for-tests");
  // The token and this file must be in place before start() reads them. The empty fourth member
  // means that no digest is known for the version last seen.
  orvane::testing::write_file(pc.folder.path() / "cloud.json",
                              write_persisted({"me@example.test", "google", c.known_version, "", false}));
  // Taken before the sync exists, so a rewrite at any later step shows as a difference.
  const std::string file = pc.vault_bytes();
  pc.start();

  if (c.run == Run::Download) {
    pc.sync->pull_vault();
  } else {
    pc.sync->push_vault();
  }

  const Json status = pc.status();
  for (const auto& [member, value] : c.expected_status.items()) EXPECT_EQ(status[member], value) << member;
  EXPECT_EQ(pc.vault_bytes(), file);
  // Reads through the vault store, so the list it holds is checked as well as the file. This needs
  // the key that seal() remembered.
  EXPECT_EQ(pc.hosts(), std::vector<std::string>{"local.example"});
  // No event sent to the windows may carry the session token. The long, distinctive text keeps the
  // search from matching something else by chance.
  EXPECT_EQ(pc.events.text().find("session-token-for-tests"), std::string::npos);
}

// Has no "error" member to quote, so the message falls back to the status number, as in "The sync
// service returned HTTP 502."
const std::string kHtml = "<html><body>Bad gateway</body></html>";

// Header values are read strictly: "7" in quotes gives version 7, while "7a" gives 0 rather than
// 7. Text that does not parse as JSON gives kNotAVault; JSON that parses but is no complete sealed
// vault gives the damaged message. The 5000-letter error becomes 297 letters and an ellipsis of
// three UTF-8 bytes, 300 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyService,
    ::testing::Values(
        FaultCase{"conflict_without_current",
                  Run::Upload,
                  1,
                  answer(500, ""),
                  answer(409, "{}"),
                  {{"kind", "conflict"}, {"remoteVersion", 0}, {"updatedBy", ""}}},
        FaultCase{"conflict_that_is_not_json",
                  Run::Upload,
                  1,
                  answer(500, ""),
                  answer(409, kHtml),
                  {{"kind", "conflict"}, {"remoteVersion", 0}, {"updatedBy", ""}}},
        FaultCase{"upload_error_with_json",
                  Run::Upload,
                  1,
                  answer(500, ""),
                  answer(500, R"({"error": "The disk is full."})"),
                  {{"kind", "error"}, {"message", "The disk is full."}}},
        FaultCase{"upload_error_without_json",
                  Run::Upload,
                  1,
                  answer(500, ""),
                  answer(500, kHtml),
                  {{"kind", "error"}, {"message", "The sync service returned HTTP 500."}}},
        FaultCase{"download_bad_gateway",
                  Run::Download,
                  1,
                  answer(502, kHtml),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", "The sync service returned HTTP 502."}}},
        FaultCase{"download_error_with_json",
                  Run::Download,
                  1,
                  answer(503, R"({"error": "Down for upkeep."})"),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", "Down for upkeep."}}},
        FaultCase{"version_with_letters_and_encoded_name",
                  Run::Download,
                  0,
                  answer(200, testing::sealed_vault({conn("R1", "remote.example")}),
                         {{"X-Vault-Version", "\"7a\""}, {"X-Vault-Updated-By", "UTF-8''J%C3%BCrgens%20PC"}}),
                  answer(500, ""),
                  {{"kind", "conflict"}, {"remoteVersion", 0}, {"updatedBy", "J\u00fcrgens PC"}}},
        FaultCase{"quoted_version",
                  Run::Download,
                  0,
                  answer(200, testing::sealed_vault({conn("R1", "remote.example")}), {{"X-Vault-Version", "\"7\""}}),
                  answer(500, ""),
                  {{"kind", "conflict"}, {"remoteVersion", 7}, {"updatedBy", ""}}},
        FaultCase{"body_not_json",
                  Run::Download,
                  1,
                  answer(200, "not a vault", {{"X-Vault-Version", "2"}}),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", kNotAVault}}},
        // Never quoted back: the reader's message would carry the ciphertext.
        FaultCase{"body_cut_short",
                  Run::Download,
                  1,
                  answer(200, testing::sealed_vault({conn("R1", "remote.example")}).substr(0, 120),
                         {{"X-Vault-Version", "2"}}),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", kNotAVault}}},
        FaultCase{"long_error_text_is_clipped",
                  Run::Download,
                  1,
                  answer(503, "{\"error\": \"" + std::string(5000, 'x') + "\"}"),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", std::string(297, 'x') + "\u2026"}}},
        FaultCase{"body_a_plain_vault",
                  Run::Download,
                  1,
                  answer(200, R"({"connections": [], "encryption": "none", "version": 1})", {{"X-Vault-Version", "2"}}),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", "The encrypted vault is damaged or was tampered with."}}},
        FaultCase{"body_a_damaged_vault",
                  Run::Download,
                  1,
                  answer(200, R"({"encryption": "passphrase-v1", "version": 1})", {{"X-Vault-Version", "2"}}),
                  answer(500, ""),
                  {{"kind", "error"}, {"message", "The encrypted vault is damaged or was tampered with."}}},
        FaultCase{"download_refused",
                  Run::Download,
                  1,
                  answer(401, R"({"error": "unknown session"})"),
                  answer(500, ""),
                  {{"kind", "signedOut"}}},
        FaultCase{"upload_refused", Run::Upload, 1, answer(500, ""), answer(401, ""), {{"kind", "signedOut"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultyServiceBody, ThatStallsEndsInATimeOut) {
  // Declared empty first because the handler has to call stall() on the very object that is built
  // with it. The reference is followed only when a request arrives, after the assignment below.
  std::unique_ptr<StandIn> service;
  auto stalled = [&service](const httplib::Request&, httplib::Response& res) {
    // Promises 1000 bytes and delivers five, so the client has a good status and headers and goes
    // on waiting for the other 995.
    res.set_content_provider(1000, "application/octet-stream",
                             [&service](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("{\"enc", 5);
                               service->stall();
                               // Ends the answer without the missing bytes once the stall is over.
                               return false;
                             });
  };
  service = std::make_unique<StandIn>(stalled, answer(500, ""));
  Pc pc(service->url());
  pc.options.request_limit = std::chrono::milliseconds(300);
  pc.seal({conn("L1", "local.example")});
  pc.keep_token("token");
  const std::string file = pc.vault_bytes();
  pc.start().pull_vault();
  // Compares the whole status, so an extra member would fail here, unlike in the table above.
  EXPECT_EQ(pc.status(), Json({{"kind", "error"}, {"message", "The sync service didn't answer in time."}}));
  EXPECT_EQ(pc.vault_bytes(), file);
  // Frees the server's thread now; the destructor would do it only after the PC has been closed.
  service->release();
}

// A failed upload leaves the change waiting: the next download that brings a newer copy is a
// conflict rather than a silent replacement.
TEST(FaultyServiceUpload, ThatFailedStillCountsAsALocalChange) {
  StandIn service(answer(200, testing::sealed_vault({conn("R1", "remote.example")}), {{"X-Vault-Version", "3"}}),
                  answer(500, R"({"error": "Try later."})"));
  Pc pc(service.url());
  pc.seal({conn("L1", "local.example")});
  pc.keep_token("token");
  // The PC last saw version 1 and the service holds 3, so the download brings a newer copy. No
  // local change is on record at the start.
  orvane::testing::write_file(pc.folder.path() / "cloud.json",
                              write_persisted({std::nullopt, std::nullopt, 1, "", false}));
  pc.start().push_vault();
  ASSERT_EQ(pc.status()["message"], "Try later.");
  pc.sync->pull_vault();
  // Both files come from sealed_vault() and share one seal, which is why passphraseDiffers is
  // false.
  EXPECT_EQ(pc.status(),
            Json({{"kind", "conflict"}, {"remoteVersion", 3}, {"updatedBy", ""}, {"passphraseDiffers", false}}));
  EXPECT_EQ(pc.hosts(), std::vector<std::string>{"local.example"});
}

// A signed-in PC whose sealed vault is the cloud's version 5, as it last synced; the file's bytes.
std::string known_at_version_five(Pc& pc) {
  pc.seal({conn("L1", "local.example")});
  pc.keep_token("token");
  const std::string file = pc.vault_bytes();
  // The digest is of the bytes just written, so the file counts as unchanged since version 5. Call
  // this before start(), which reads cloud.json.
  orvane::testing::write_file(pc.folder.path() / "cloud.json",
                              write_persisted({std::nullopt, std::nullopt, 5, sha256_hex(file), false}));
  return file;
}

// A service restored from an older backup: its copy is never applied over a newer one this PC
// knows; this PC's goes up over it, naming the version the service holds, and the user is told.
struct BackInTimeCase {
  const char* name;
  Handler get;
  // The quotes are part of the header value. When the service has no vault, the version named is
  // 0.
  std::string if_match;  // of the upload that follows
};

void PrintTo(const BackInTimeCase& c, std::ostream* out) { *out << c.name; }

class ServiceBackInTime : public ::testing::TestWithParam<BackInTimeCase> {};

TEST_P(ServiceBackInTime, KeepsThisPcsCopyAndUploadsItAgain) {
  // Declared before the service so that they outlive its threads, which write to them from the PUT
  // handler.
  std::mutex mutex;
  std::string if_match;
  StandIn service(GetParam().get, [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    if_match = req.get_header_value("If-Match");
    // Lower than the 5 this PC knows, in both cases, to show that the service's number is taken
    // over even when it goes down.
    res.set_content(R"({"version": 4})", "application/json");
  });
  Pc pc(service.url());
  const std::string file = known_at_version_five(pc);
  pc.start().pull_vault();

  EXPECT_EQ(pc.vault_bytes(), file);
  EXPECT_EQ(pc.hosts(), std::vector<std::string>{"local.example"});
  // Read without a wait: the upload has to be done by the time pull_vault() returns, not left to
  // the push timer.
  EXPECT_EQ(service.requests("PUT"), 1);
  std::lock_guard lock(mutex);
  EXPECT_EQ(if_match, GetParam().if_match);
  EXPECT_EQ(pc.status()["kind"], "upToDate");
  // Were 5 kept, the service's 4 would look like another step back at the next check.
  EXPECT_EQ(read_persisted(pc.cloud_json()).known_version, 4);
  // Counts the announcements that carry a notice. Exactly one may, so later state changes must not
  // repeat it.
  int notices = 0;
  for (const auto& e : pc.events.events()) notices += e.name == "cloud-changed" && e.payload["notice"].is_string();
  EXPECT_EQ(notices, 1);
}

// A 404 is handled like a copy older than 5: version 3 and no vault at all both lead to the
// upload.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceBackInTime,
    ::testing::Values(
        BackInTimeCase{"an_older_version",
                       answer(200, testing::sealed_vault({conn("R1", "remote.example")}), {{"X-Vault-Version", "3"}}),
                       "\"3\""},
        BackInTimeCase{"no_vault_at_all", answer(404, R"({"error": "No vault in the cloud yet."})"), "\"0\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same version with other bytes (a restored backup that another PC uploaded over) is shown
// to the user, never taken as unchanged nor applied.
TEST(ServiceSameVersionOtherBytes, IsAConflict) {
  // Sealed once and kept, so that the digest header and the body always describe the same bytes.
  const std::string remote = testing::sealed_vault({conn("R1", "remote.example")});
  StandIn service(
      [&](const httplib::Request& req, httplib::Response& res) {
        // Sent with the 304 as well: the version matches, so only this digest can tell the PC that
        // the bytes differ.
        res.set_header("X-Vault-Digest", sha256_hex(remote));
        if (req.has_header("If-None-Match")) {
          res.status = 304;
          return;
        }
        res.set_header("X-Vault-Version", "5");
        res.set_content(remote, "application/octet-stream");
      },
      answer(500, ""));
  Pc pc(service.url());
  const std::string file = known_at_version_five(pc);
  pc.start().pull_vault();
  EXPECT_EQ(pc.status()["kind"], "conflict");
  EXPECT_EQ(pc.vault_bytes(), file);
  // The first request is conditional and gets the 304 with the foreign digest; the second, without
  // If-None-Match, fetches the copy to show as a conflict.
  EXPECT_EQ(service.requests("GET"), 2);
  EXPECT_EQ(service.requests("PUT"), 0);
}

// A close with an upload due waits for it a short, fixed time; what does not go up is kept for
// the next start.
TEST(FaultyServiceAtExit, AStalledUploadHoldsTheCloseOnlyForItsGrace) {
  std::unique_ptr<StandIn> service;
  service = std::make_unique<StandIn>(answer(304, ""), [&service](const httplib::Request&, httplib::Response& res) {
    service->stall();
    res.status = 500;
  });
  Pc pc(service->url());
  // Far longer than the test, so the timer cannot start the upload and the one PUT counted below
  // comes from the close.
  pc.options.push_delay = std::chrono::milliseconds(60'000);
  pc.options.exit_grace = std::chrono::milliseconds(300);
  pc.seal({conn("L1", "local.example")});
  pc.keep_token("token");
  pc.start();
  // Goes through the vault's sync hook to schedule_push(), which leaves an upload due.
  pc.save(conn("L2", "second.example"));
  const auto closing = std::chrono::steady_clock::now();
  pc.sync.reset();
  // Five seconds leaves room for a slow machine over the 300 ms grace, yet is well under the
  // default request limit of 30 seconds, so waiting out the request would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
  EXPECT_EQ(service->requests("PUT"), 1);
  // Read after the CloudSync is gone: the change must already be on disk for the next start.
  EXPECT_TRUE(read_persisted(pc.cloud_json()).local_changes);
  service->release();
}

// The token makes this a signed-in PC, so the error shown comes from the empty base URL and not
// from a missing session.
TEST(NoServiceSetUp, SaysSoAndSendsNothing) {
  Pc pc("");
  pc.seal({conn("L1", "local.example")});
  pc.keep_token("token");
  pc.start().pull_vault();
  EXPECT_EQ(pc.status(), Json({{"kind", "error"}, {"message", kNoService}}));
}

}  // namespace
}  // namespace orvane::cloudsync
