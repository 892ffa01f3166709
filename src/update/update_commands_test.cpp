// The updater's bridge commands against a real feed on 127.0.0.1, with updates signed by the
// minisign tool: what the page sees (results, errors, download events) and what is left on disk.
#include "update/update_commands.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "lib/testing/temp_dir.hpp"
#include "update/download_progress.hpp"
#include "update/update_settings.hpp"

namespace orvane::update {
namespace {

using orvane::testing::read_file;
using orvane::testing::TempDir;
using orvane::testing::write_file;

// A page's channel: keeps every message; can be made to report the page gone.
class RecordingChannel : public bridge::Channel {
 public:
  bool send_bytes(std::span<const std::uint8_t>) override { return !gone; }
  bool send_json(const Json& message) override {
    // The download sends from another thread while the test reads, so the list is changed and
    // copied under the lock.
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    changed_.notify_all();
    return !gone;
  }
  std::vector<Json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // True once n messages in all have come, including those before the call; false after 20
  // seconds.
  bool wait_for_messages(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return messages_.size() >= n; });
  }
  // Atomic because a test sets it while a download is sending on another thread.
  std::atomic<bool> gone{false};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
};

// The context the commands run in: the value "events" resolves to the recording channel, and other
// values to no channel.
class Caller : public bridge::CallContext {
 public:
  explicit Caller(bridge::ChannelPtr channel) : channel_(std::move(channel)) {}
  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json& value) const override { return value == "events" ? channel_ : nullptr; }

 private:
  std::string label_ = "main";
  bridge::ChannelPtr channel_;
};

int run_in(const TempDir& dir, const std::string& command) {
  return std::system(("cd '" + dir.path().string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

// Drives the registered commands against a local service, the way a page would. The server's
// handlers take mutex_ for feed_, queries_ and released_; program_ and the signatures are set
// before the server starts and left alone after that, so they are read without it.
class UpdateCommands : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(run_in(keys_, "minisign -G -W -p ours.pub -s ours.sec"), 0);
    ASSERT_EQ(run_in(keys_, "minisign -G -W -p theirs.pub -s theirs.sec"), 0);
    program_ = std::string(700000, 'n') + "orvane 2.0.0";
    write_file(keys_.path() / "orvane", program_);
    // Both signatures pass through the same orvane.minisig; sign returns the text before the next
    // call overwrites it.
    signature_ = sign("ours.sec");
    other_signature_ = sign("theirs.sec");

    server_.Get("/feed/linux.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Recorded as version/arch, such as 1.0.0/x86_64, so a test can see what was asked, or that
      // nothing was.
      queries_.push_back(req.get_param_value("version") + "/" + req.get_param_value("arch"));
      if (feed_.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(feed_, "application/json");
    });
    server_.Get("/loop/linux.php",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop/linux.php"); });
    server_.Get("/orvane", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(program_, "application/octet-stream");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Sends a first piece, then a byte now and then until the test lets go or the client leaves.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Announcing the full length makes the client wait for all of it, so the download stays open
      // until something stops it.
      res.set_content_provider(program_.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The first 4096 bytes bring the page two messages, Started and a
                                 // first Progress, which the stop test waits for.
                                 if (offset == 0) return sink.write(program_.data(), 4096);
                                 std::unique_lock lock(mutex_);
                                 // One byte per 50 ms: the remaining 695916 would need more than
                                 // nine hours, so the download can't finish by itself. Waiting on
                                 // the condition lets TearDown cut the pause short.
                                 if (!released_) released_changed_.wait_for(lock, std::chrono::milliseconds(50));
                                 return !released_ && sink.write(program_.data() + offset, 1);
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();

    write_file(program_path(), "orvane 1.0.0");
    ::chmod(program_path().c_str(), 0755);
  }

  void TearDown() override {
    {
      // Release the slow answers before stopping the server; a handler still in its loop would
      // keep the join below waiting.
      std::lock_guard lock(mutex_);
      released_ = true;
      released_changed_.notify_all();
    }
    // registry_ still holds handlers that refer to this updater, so no command may be called from
    // here on.
    updater_.reset();
    server_.stop();
    thread_.join();
  }

  std::string sign(const std::string& secret) {
    EXPECT_EQ(run_in(keys_, "minisign -S -s " + secret + " -m orvane -t 'orvane 2.0.0'"), 0);
    return read_file(keys_.path() / "orvane.minisig");
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::filesystem::path program_path() const { return install_.path() / "orvane"; }

  // The feed offering version `version` at `path` with `signature` and `size` (the real size by default).
  void offer(const std::string& version, const std::string& path, const std::string& signature,
             std::uint64_t size = 0) {
    Json feed{{"version", version}, {"notes", "- Faster tabs\n- Fewer bugs"}, {"date", "2026-12-01T10:00:00Z"},
              {"url", url(path)},   {"size", size ? size : program_.size()},  {"signature", signature}};
    std::lock_guard lock(mutex_);
    feed_ = feed.dump();
  }

  // The commands of an updater for the program in install_, fed from `feed_path`.
  void start(const std::string& feed_path = "/feed", bool installs_allowed = true) {
    // The updater is built with the public half of ours.sec, so whatever theirs.sec signed must be
    // refused.
    UpdaterConfig config{url(feed_path),  read_file(keys_.path() / "ours.pub"), "1.0.0", "x86_64", program_path(),
                         installs_allowed};
    updater_ = std::make_unique<Updater>(std::move(config));
    // The handlers of an earlier start refer to the updater just replaced, so they are dropped
    // with the old registry.
    registry_ = bridge::Registry();
    register_update_commands(registry_, *updater_, [this]() -> std::expected<void, std::string> {
      // Counted, since a real restart would end the test program.
      ++relaunches_;
      return {};
    });
  }

  bridge::Result call(const std::string& name, const Json& args = Json::object()) {
    return registry_.call(name, args, caller_);
  }
  std::uint32_t check_rid() {
    auto found = call("update_check");
    EXPECT_TRUE(found) << found.error();
    // 0 when the check failed or offered nothing; the first case alone is recorded as a test
    // failure.
    return found && found->is_object() ? (*found)["rid"].get<std::uint32_t>() : 0;
  }
  bridge::Result download(std::uint32_t rid) { return call("update_download", {{"rid", rid}, {"onEvent", "events"}}); }

  // Files a download left beside the program.
  std::size_t leftovers() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(install_.path()))
      n += entry.path().filename() != "orvane";
    return n;
  }

  TempDir keys_{"orvane-update-keys"};
  TempDir install_{"orvane-update-install"};
  std::string program_, signature_, other_signature_;
  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
  std::string feed_;
  std::vector<std::string> queries_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<Updater> updater_;
  bridge::Registry registry_;
  std::shared_ptr<RecordingChannel> channel_ = std::make_shared<RecordingChannel>();
  // Holds its own reference to the channel: a test that replaces channel_ must replace this too.
  Caller caller_{channel_};
  int relaunches_ = 0;
};

TEST_F(UpdateCommands, ChecksDownloadsInstallsAndRelaunches) {
  start();
  EXPECT_EQ(call("update_configured").value(), Json(true));
  EXPECT_EQ(call("update_check").value(), Json(nullptr)) << "the feed offers nothing yet";

  offer("2.0.0", "/orvane", signature_);
  auto found = call("update_check", {{"timeoutMs", 30000}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["version"], "2.0.0");
  EXPECT_EQ((*found)["body"], "- Faster tabs\n- Fewer bugs");
  EXPECT_EQ((*found)["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(queries_.back(), "1.0.0/x86_64");

  auto downloaded = download((*found)["rid"].get<std::uint32_t>());
  ASSERT_TRUE(downloaded) << downloaded.error();
  auto messages = channel_->messages();
  // How many Progress messages come depends on timing, so the test adds up their lengths instead
  // of counting them.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"contentLength", program_.size()}}));
  std::uint64_t received = 0;
  for (std::size_t i = 1; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["event"], "Progress");
    received += messages[i]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, program_.size());
  EXPECT_EQ(read_file(program_path()), "orvane 1.0.0") << "a download alone changes nothing";

  ASSERT_TRUE(call("update_install", {{"rid", (*found)["rid"]}}));
  EXPECT_EQ(read_file(program_path()), program_);
  EXPECT_EQ(leftovers(), 0u);
  // A successful install uses up the record, so the same rid is refused the second time.
  auto again = call("update_install", {{"rid", (*found)["rid"]}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "That update is no longer known; check for updates again.");

  ASSERT_TRUE(call("update_relaunch"));
  EXPECT_EQ(relaunches_, 1);
}

// A feed or a download that doesn't check out: the page gets the reason, and the program and its
// folder stay as they were.
struct Refusal {
  // Also becomes the test's name below, so it must be made of letters, digits or underscores.
  const char* what;
  const char* feed_path;
  // The value "not json" isn't a version: it makes the feed answer with an HTML page.
  const char* version;
  const char* download_path;
  bool other_key;
  // Added to the real size: -1 announces 700011 bytes for a body of 700012.
  std::int64_t size_change;
  // A part of the expected message; the test searches for it, so the wording around it may change.
  const char* error;
};

class UpdateRefusals : public UpdateCommands, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UpdateRefusals, LeaveTheProgramUntouched) {
  const Refusal& c = GetParam();
  start(c.feed_path);
  if (std::string(c.version) == "not json") {
    std::lock_guard lock(mutex_);
    feed_ = "<html>maintenance</html>";
  } else {
    offer(c.version, c.download_path, c.other_key ? other_signature_ : signature_,
          static_cast<std::uint64_t>(static_cast<std::int64_t>(program_.size()) + c.size_change));
  }
  auto found = call("update_check");
  // Follows the page's steps until one fails: a refused check ends here, otherwise the download
  // and then the install decide the outcome. A case that passed all three would fail the assertion
  // below.
  bridge::Result outcome = found;
  if (found && found->is_object()) {
    outcome = download((*found)["rid"].get<std::uint32_t>());
    if (outcome) outcome = call("update_install", {{"rid", (*found)["rid"]}});
  }
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find(c.error), std::string::npos) << outcome.error();
  EXPECT_EQ(read_file(program_path()), "orvane 1.0.0");
  EXPECT_EQ(leftovers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateRefusals,
    ::testing::Values(Refusal{"NotJson", "/feed", "not json", "", false, 0, "isn't an update description"},
                      Refusal{"OlderVersion", "/feed", "0.9.0", "/orvane", false, 0, "isn't newer"},
                      Refusal{"SameVersion", "/feed", "1.0.0", "/orvane", false, 0, "isn't newer"},
                      Refusal{"FeedRedirectLoop", "/loop", "2.0.0", "/orvane", false, 0, "redirected too many times"},
                      Refusal{"PlainHttpElsewhere", "/feed", "2.0.0", "http://updates.example.org/orvane", false, 0,
                              "isn't a secure (HTTPS) one"},
                      Refusal{"DownloadRedirectLoop", "/feed", "2.0.0", "/loop", false, 0, "redirected too many times"},
                      Refusal{"LargerThanAnnounced", "/feed", "2.0.0", "/orvane", false, -1,
                              "larger than the update service announced"},
                      Refusal{"SignedByAnotherKey", "/feed", "2.0.0", "/orvane", true, 0, "signed with another key"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(UpdateCommands, ADownloadStopsWhenCancelledClosedOrItsPageIsGone) {
  struct Case {
    const char* what;
    std::function<void(UpdateCommands&, std::uint32_t)> stop;
  };
  const Case cases[] = {
      {"cancelled",
       [](UpdateCommands& t, std::uint32_t rid) {
         ASSERT_TRUE(t.call("update_cancel", {{"rid", rid}}));
       }},
      {"closed",
       [](UpdateCommands& t, std::uint32_t rid) {
         ASSERT_TRUE(t.call("update_close", {{"rid", rid}}));
       }},
      {"page gone", [](UpdateCommands& t, std::uint32_t) { t.channel_->gone = true; }},
  };
  start();
  offer("2.0.0", "/slow", signature_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh channel per case: the messages of the last one would satisfy wait_for_messages at
    // once, and a gone page would stay gone.
    channel_ = std::make_shared<RecordingChannel>();
    caller_ = Caller(channel_);
    std::uint32_t rid = check_rid();
    // update_download returns when the transfer ends, so it needs a thread of its own for the test
    // to stop it midway.
    auto running = std::async(std::launch::async, [&] { return download(rid); });
    ASSERT_TRUE(channel_->wait_for_messages(2)) << "the download never started";
    c.stop(*this, rid);
    // A gone page is noticed at the next Progress message that fails to send, so this may take a
    // moment longer than a cancel.
    auto outcome = running.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "The download was stopped.");
    EXPECT_EQ(leftovers(), 0u);
    EXPECT_EQ(read_file(program_path()), "orvane 1.0.0");
  }
}

TEST_F(UpdateCommands, ReleasingARecordRemovesItsDownload) {
  start();
  offer("2.0.0", "/orvane", signature_);
  std::uint32_t rid = check_rid();
  ASSERT_TRUE(download(rid));
  // The checked file waits beside the program until it is installed or its record is released.
  EXPECT_EQ(leftovers(), 1u);
  ASSERT_TRUE(call("update_close", {{"rid", rid}}));
  EXPECT_EQ(leftovers(), 0u);
  auto install = call("update_install", {{"rid", rid}});
  ASSERT_FALSE(install);
  EXPECT_EQ(read_file(program_path()), "orvane 1.0.0");
}

TEST_F(UpdateCommands, KeepsABoundedNumberOfRecords) {
  start();
  offer("2.0.0", "/orvane", signature_);
  std::vector<std::uint32_t> rids;
  // Two checks more than are kept, so the first rid is certain to be out.
  for (std::size_t i = 0; i < Updater::kMaxRecords + 2; ++i) rids.push_back(check_rid());
  // The oldest ones were released to make room; the newest are still there.
  EXPECT_FALSE(download(rids.front()));
  EXPECT_TRUE(download(rids.back()));
}

TEST_F(UpdateCommands, APackageManagersCopyIsNeverReplaced) {
  // Checking and downloading still work for such a copy; the refusal comes at the install.
  start("/feed", /*installs_allowed=*/false);
  offer("2.0.0", "/orvane", signature_);
  std::uint32_t rid = check_rid();
  ASSERT_TRUE(download(rid));
  auto install = call("update_install", {{"rid", rid}});
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "This copy of Orvane belongs to the package manager; update it there.");
  EXPECT_EQ(read_file(program_path()), "orvane 1.0.0");
}

TEST_F(UpdateCommands, WithoutAFeedNothingIsAsked) {
  UpdaterConfig config{"", "", "1.0.0", "x86_64", program_path(), true};
  updater_ = std::make_unique<Updater>(std::move(config));
  // No relaunch function is given, so update_relaunch must answer with an error, as checked at the
  // end.
  register_update_commands(registry_, *updater_, {});
  EXPECT_EQ(call("update_configured").value(), Json(false));
  auto check = call("update_check");
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), "Updates aren't set up in this build.");
  EXPECT_TRUE(queries_.empty());
  auto relaunch = call("update_relaunch");
  ASSERT_FALSE(relaunch);
}

TEST_F(UpdateCommands, ADamagedBuiltInKeyIsNotAFeed) {
  // The address is usable but the key can't be parsed; the updater must then count as not
  // configured and send no request, since no download could be verified.
  UpdaterConfig config{url("/feed"), "RWQnot-a-key", "1.0.0", "x86_64", program_path(), true};
  updater_ = std::make_unique<Updater>(std::move(config));
  register_update_commands(registry_, *updater_, {});
  EXPECT_EQ(call("update_configured").value(), Json(false));
  auto check = call("update_check");
  ASSERT_FALSE(check);
  EXPECT_NE(check.error().find("The update key of this build can't be read"), std::string::npos);
  EXPECT_TRUE(queries_.empty());
}

TEST(UpdateSettingsFromTheEnvironment, OnlyUsableAddressesOverrideTheBuild) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const std::string built = build::kUpdateUrl;
  const Case cases[] = {
      {"https://updates.example.org/orvane/", "https://updates.example.org/orvane"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"http://updates.example.org", built.c_str()},
      {"ftp://127.0.0.1/", built.c_str()},
      {"https://updates.example.org/a b", built.c_str()},
      {"", built.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    MapEnvironment env{{"ORVANE_UPDATE_URL", c.url}, {"ORVANE_UPDATE_KEY", "RWQkey"}};
    auto settings = update_settings(env);
    EXPECT_EQ(settings.base_url, c.expected);
    // The key from the environment is used in each case, also when the address beside it is
    // refused.
    EXPECT_EQ(settings.public_key, "RWQkey");
  }
}

TEST(DownloadProgress, ReportsAtOnceThenGathersChunksWithinTheInterval) {
  using namespace std::chrono_literals;
  ProgressCoalescer progress(100ms);
  // Times are passed in by hand, so the result doesn't depend on how fast the test runs.
  ProgressCoalescer::Clock::time_point t0{};
  EXPECT_EQ(progress.add(10, t0 + 1s), 10u) << "the first chunk shows the download moving";
  EXPECT_EQ(progress.add(20, t0 + 1s + 30ms), std::nullopt);
  EXPECT_EQ(progress.add(30, t0 + 1s + 60ms), std::nullopt);
  // Exactly 100 ms after the last report counts as due: 20 + 30 + 40 gives 90.
  EXPECT_EQ(progress.add(40, t0 + 1s + 100ms), 90u);
  EXPECT_EQ(progress.add(5, t0 + 1s + 120ms), std::nullopt);
  // Only 20 ms had passed since that report, so the 5 was held back; flush gives it without
  // waiting and leaves nothing for the next call.
  EXPECT_EQ(progress.flush(), 5u);
  EXPECT_EQ(progress.flush(), std::nullopt);
}

}  // namespace
}  // namespace orvane::update
