// The updater against a real HTTP service on 127.0.0.1, with files signed by the minisign tool.
#include "update/update_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "lib/testing/temp_dir.hpp"

namespace orvane::update {
namespace {

using orvane::testing::read_file;
using orvane::testing::TempDir;
using orvane::testing::write_file;

// Gives the shell's exit status, 0 when the command worked; its output is thrown away, so a
// failure shows up as a number alone.
int run_in(const TempDir& dir, const std::string& command) {
  return std::system(("cd '" + dir.path().string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run_in(keys_, "minisign -G -W -p a.pub -s a.sec"), 0);
    ASSERT_EQ(run_in(keys_, "minisign -G -W -p b.pub -s b.sec"), 0);
    program_ = std::string(300000, 'n') + "new program";
    write_file(keys_.path() / "orvane", program_);
    signature_ = sign("a.sec", "");
    legacy_signature_ = sign("a.sec", "-l");
    other_signature_ = sign("b.sec", "");

    server_.Get("/linux.php", [this](const httplib::Request&, httplib::Response& res) {
      if (feed_.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(feed_, "application/json");
    });
    server_.Get("/orvane", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(program_, "application/octet-stream");
    });
    server_.Get("/short", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(program_.substr(0, 1000), "application/octet-stream");
    });
    server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      // Announces the whole program, sends a piece and closes the connection.
      res.set_content_provider(300011, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write("piece", 5);
                                 return true;
                               });
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get("/away", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://updates.example.org/orvane");
    });
    server_.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/orvane"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();

    write_file(install_.path() / "orvane", "old program");
    ::chmod((install_.path() / "orvane").c_str(), 0755);
  }

  void TearDown() override {
    server_.stop();
    thread_.join();
  }

  std::string sign(const std::string& secret, const std::string& form) {
    EXPECT_EQ(run_in(keys_, "minisign -S -s " + secret + " -m orvane -t 'orvane 1.4.0' " + form), 0);
    return read_file(keys_.path() / "orvane.minisig");
  }

  MinisignKey key() { return parse_minisign_key(read_file(keys_.path() / "a.pub")).value(); }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // A size of 0 stands for the program's real size, so an offer announcing 0 bytes can't be made
  // this way.
  UpdateOffer offer(const std::string& path, const std::string& signature, std::uint64_t size = 0) {
    return UpdateOffer{"1.4.0", "", std::nullopt, url(path), size ? size : program_.size(), signature};
  }

  // Files the downloads left in the install folder besides the program.
  std::size_t leftovers() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(install_.path()))
      n += entry.path().filename() != "orvane";
    return n;
  }

  TempDir keys_{"orvane-update-keys"};
  TempDir install_{"orvane-update-install"};
  std::string program_, signature_, legacy_signature_, other_signature_, feed_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(Updater, ChecksTheServiceAndReadsItsOffer) {
  auto none = check_for_update(url("/linux.php?version=1.3.0&arch=x86_64"), "1.3.0", std::chrono::seconds(10));
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  // The signature isn't verified until download_update, so nonsense is enough here.
  feed_ = R"({"version":"1.4.0","notes":"Faster","url":")" + url("/orvane") + R"(","size":)" +
          std::to_string(program_.size()) + R"(,"signature":"x"})";
  auto some = check_for_update(url("/linux.php"), "1.3.0", std::chrono::seconds(10));
  ASSERT_TRUE(some) << some.error();
  ASSERT_TRUE(some->has_value());
  EXPECT_EQ((*some)->notes, "Faster");

  // The running version offered again is an error, unlike the 204 answer, which is a success
  // holding nothing.
  auto same = check_for_update(url("/linux.php"), "1.4.0", std::chrono::seconds(10));
  ASSERT_FALSE(same);
  EXPECT_NE(same.error().find("isn't newer"), std::string::npos);
}

TEST_F(Updater, DownloadsChecksAndInstallsInOneStep) {
  // Prehashed and legacy signatures are verified along different branches, so both are taken
  // through to the install.
  for (const auto* signature : {&signature_, &legacy_signature_}) {
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    DownloadEvents events{[&](std::optional<std::uint64_t> t) { total = t; },
                          [&](std::uint64_t chunk) { received += chunk; }, [] { return false; }};
    auto file = download_update(offer("/hop", *signature), key(), install_.path(), events);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(total, program_.size());
    EXPECT_EQ(received, program_.size());
    ASSERT_TRUE(install_update(*file, install_.path() / "orvane"));
    EXPECT_EQ(read_file(install_.path() / "orvane"), program_);
    struct stat info {};
    ASSERT_EQ(::stat((install_.path() / "orvane").c_str(), &info), 0);
    // The mode must come from the program being replaced, which SetUp gave 0755.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(leftovers(), 0u);
    // Puts the old text back so the second round can't pass on the first one's result.
    write_file(install_.path() / "orvane", "old program");
  }
}

TEST_F(Updater, NeverInstallsWhatDoesNotCheckOut) {
  struct Case {
    const char* what;
    UpdateOffer offer;
    std::string error;
  };
  const Case cases[] = {
      {"signed by another key", offer("/orvane", other_signature_), "The update was signed with another key."},
      {"larger than announced", offer("/orvane", signature_, program_.size() - 1),
       "The download is larger than the update service announced."},
      {"shorter than announced", offer("/short", signature_),
       "The download is shorter than the update service announced."},
      {"a redirect loop", offer("/loop", signature_), "The update service redirected too many times."},
      {"a redirect to plain HTTP elsewhere", offer("/away", signature_),
       "The update's address isn't a secure (HTTPS) one, so it wasn't used."},
      {"not there", offer("/missing", signature_), "The update service answered the download with status 404."},
      {"broken off half-way", offer("/broken", signature_), "The update download broke off. Try again later."},
      {"nothing listening", UpdateOffer{"1.4.0", "", std::nullopt, "http://127.0.0.1:1/orvane", 10, signature_},
       "The update service couldn't be reached: Couldn't connect to server"},
      {"no signature", offer("/orvane", "not a signature"), "The update's signature file is damaged."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = download_update(c.offer, key(), install_.path(), {});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), c.error);
    EXPECT_EQ(leftovers(), 0u);
    EXPECT_EQ(read_file(install_.path() / "orvane"), "old program");
  }
}

TEST_F(Updater, StopsWhenCancelled) {
  // Cancelled from the start, so the transfer ends at libcurl's first progress call and the test
  // depends on no timing.
  DownloadEvents events{{}, {}, [] { return true; }};
  auto file = download_update(offer("/orvane", signature_), key(), install_.path(), events);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "The download was stopped.");
  EXPECT_EQ(leftovers(), 0u);
}

// A program killed at any moment while it installs leaves a whole program behind: the old one or
// the new one, never a part of either (install replaces by rename, never by writing in place).
TEST(UpdateInstall, AKillAtAnyMomentLeavesAWholeProgram) {
  TempDir dir{"orvane-update-kill"};
  const auto program = dir.path() / "orvane";
  // Different letters and lengths, so a file mixed or cut from the two equals neither.
  const std::string versions[] = {std::string(400000, 'a'), std::string(300000, 'b')};
  write_file(program, versions[0]);
  ::chmod(program.c_str(), 0755);
  // The kill comes after about 1 ms in round 0 and 0.7 ms later each round, up to 14.3 ms, to land
  // at different points of the install.
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child installs the two versions in turn until killed; _exit keeps it from running the
    // test program's exit handlers when an install fails.
    if (child == 0) {
      for (int i = 0;; ++i) {
        auto next = dir.path() / (".orvane-update-" + std::to_string(i));
        write_file(next, versions[i % 2]);
        if (!install_update(next, program)) ::_exit(2);
      }
    }
    ::usleep(static_cast<useconds_t>(1000 + round * 700));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 2 from a failed install would be a normal exit, so a signal proves the child was
    // still at work.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the installing process ended on its own";
    std::string left = read_file(program);
    EXPECT_TRUE(left == versions[0] || left == versions[1]) << "round " << round << ": " << left.size() << " bytes";
  }
}

}  // namespace
}  // namespace orvane::update
