/*
 * Runs the pty commands by name through a real registry and PtyManager, with cat and sh as the
 * programs in the terminals. A fake call context supplies the window label and two recording
 * channels, and each spawn sends its output to the first and its exit code to the second. Input is
 * only queued by a write, so the tests wait on a channel or poll a command before they check an
 * effect.
 */
#include "pty/pty_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pty/recording_channel.hpp"

namespace orvane::pty {
namespace {

// Resolves {"__orvaneChannel": n} to the n-th recording channel.
class FakeContext final : public bridge::CallContext {
 public:
  explicit FakeContext(std::string label) : label_(std::move(label)) {}
  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json& value) const override {
    // Anything but a channel object gives null, as does an index past the end; the malformed
    // `onExit` of 5 further down takes this path.
    if (!value.is_object() || !value.contains("__orvaneChannel")) return nullptr;
    auto n = value["__orvaneChannel"].get<std::size_t>();
    return n < channels.size() ? channels[n] : nullptr;
  }
  std::vector<std::shared_ptr<RecordingChannel>> channels{std::make_shared<RecordingChannel>(),
                                                          std::make_shared<RecordingChannel>()};

 private:
  std::string label_;
};

Json spawn_args(Json spec) {
  return Json{{"spec", std::move(spec)}, {"onData", {{"__orvaneChannel", 0}}}, {"onExit", {{"__orvaneChannel", 1}}}};
}

Json cat_spec() { return Json::parse(R"({"command":"cat","args":[],"env":{},"cwd":null,"cols":80,"rows":24})"); }

TEST(PtyCommands, DriveASessionThroughTheBridge) {
  bridge::Registry registry;
  PtyManager manager;
  register_pty_commands(registry, manager);
  for (const char* name : {"pty_spawn", "pty_write", "pty_resize", "pty_kill"}) {
    ASSERT_TRUE(registry.find(name)) << name;
    EXPECT_EQ(registry.find(name)->runs, bridge::Runs::Inline);
  }

  FakeContext ctx("orvane-2");
  auto id = registry.call("pty_spawn", spawn_args(cat_spec()), ctx);
  ASSERT_TRUE(id) << id.error();
  // Ids count up from 1 in each manager, so the calls below can name session 1 outright.
  EXPECT_EQ(*id, Json(1));
  EXPECT_EQ(registry.call("pty_write", Json{{"id", 1}, {"data", "héllo\n"}}, ctx), Json(nullptr));
  // The terminal turns "\n" into "\r\n" on the way out, both in its own echo of the input and in
  // what cat prints.
  EXPECT_TRUE(ctx.channels[0]->wait_output("héllo\r\n"));
  // Zero is a valid u16, and the manager passes every size through floor_size before it reaches
  // the console.
  EXPECT_EQ(registry.call("pty_resize", Json{{"id", 1}, {"cols", 0}, {"rows", 0}}, ctx), Json(nullptr));

  // The session belongs to "orvane-2", the label of the calling context, so ending the sessions of
  // "main" must leave it in the table.
  manager.kill_by_owner("main");
  EXPECT_EQ(manager.session_count(), 1u);
  EXPECT_EQ(registry.call("pty_kill", Json{{"id", 1}}, ctx), Json(nullptr));
  // Waiting for the exit also settles the next check: the session leaves the table before its exit
  // is reported, so the write after it can't find id 1.
  EXPECT_EQ(ctx.channels[1]->wait_json(), Json(1));
  EXPECT_EQ(registry.call("pty_write", Json{{"id", 1}, {"data", "x"}}, ctx),
            std::unexpected(std::string("The terminal has closed.")));
  EXPECT_EQ(registry.call("pty_kill", Json{{"id", 99}}, ctx), Json(nullptr));
}

TEST(PtyCommands, FolderFollowsTheProgramsWorkingFolder) {
  bridge::Registry registry;
  PtyManager manager;
  register_pty_commands(registry, manager);
  FakeContext ctx("main");
  auto spec = Json::parse(R"({"command":"sh","args":[],"env":{},"cwd":"/tmp","cols":80,"rows":24})");
  auto id = registry.call("pty_spawn", spawn_args(spec), ctx);
  ASSERT_TRUE(id) << id.error();
  auto folder = [&] { return registry.call("pty_folder", Json{{"id", *id}}, ctx); };
  EXPECT_EQ(folder(), Json("/tmp"));
  ASSERT_TRUE(registry.call("pty_write", Json{{"id", *id}, {"data", "cd /usr\n"}}, ctx));
  // The shell runs `cd` some time after the write returns, so ask again for 5 seconds or a little
  // more.
  for (int i = 0; i < 500 && folder() != Json("/usr"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(folder(), Json("/usr"));
  EXPECT_EQ(registry.call("pty_folder", Json{{"id", 999}}, ctx), Json(nullptr));
  // An unknown id is answered with null, but a missing one is an argument error.
  EXPECT_FALSE(registry.call("pty_folder", Json::object(), ctx));
}

TEST(PtyCommands, ForegroundNamesTheProgramTheShellRuns) {
  bridge::Registry registry;
  PtyManager manager;
  register_pty_commands(registry, manager);
  EXPECT_EQ(registry.find("pty_foreground")->runs, bridge::Runs::Task);
  FakeContext ctx("main");
  auto spec = Json::parse(R"({"command":"sh","args":[],"env":{},"cwd":"/tmp","cols":80,"rows":24})");
  auto id = registry.call("pty_spawn", spawn_args(spec), ctx);
  ASSERT_TRUE(id) << id.error();
  auto foreground = [&] { return registry.call("pty_foreground", Json{{"id", *id}}, ctx); };
  // Polls until the answer matches, then asks once more, so a failed expectation shows what was
  // really in the foreground.
  auto wait_for = [&](const Json& want) {
    for (int i = 0; i < 500 && foreground() != want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return foreground();
  };
  EXPECT_EQ(wait_for(nullptr), Json(nullptr));
  ASSERT_TRUE(registry.call("pty_write", Json{{"id", *id}, {"data", "sleep 300\n"}}, ctx));
  EXPECT_EQ(wait_for("sleep"), Json("sleep"));
  // Ctrl+C: the terminal interrupts the foreground `sleep`, and the interactive shell lives on and
  // takes the foreground back.
  ASSERT_TRUE(registry.call("pty_write", Json{{"id", *id}, {"data", "\x03"}}, ctx));
  EXPECT_EQ(wait_for(nullptr), Json(nullptr));
  EXPECT_EQ(registry.call("pty_foreground", Json{{"id", 999}}, ctx), Json(nullptr));
  EXPECT_FALSE(registry.call("pty_foreground", Json::object(), ctx));
}

TEST(PtyCommands, MalformedArgumentsStartNothing) {
  bridge::Registry registry;
  PtyManager manager;
  register_pty_commands(registry, manager);
  FakeContext ctx("main");

  Json bad_spec = cat_spec();
  bad_spec["cols"] = "80";
  auto r = registry.call("pty_spawn", spawn_args(bad_spec), ctx);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid args `spec`"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("`cols`"), std::string::npos) << r.error();

  // The spec is good here, so the refusal comes from the channel; both channels are resolved
  // before the manager is asked to spawn.
  Json no_channel = spawn_args(cat_spec());
  no_channel["onExit"] = 5;
  r = registry.call("pty_spawn", no_channel, ctx);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid args `onExit`"), std::string::npos) << r.error();
  EXPECT_EQ(manager.session_count(), 0u);

  // Well-formed arguments do reach the manager, but a session enters the table only after its
  // program has started, so the count stays 0.
  auto start_failure = registry.call(
      "pty_spawn",
      spawn_args(Json::parse(R"({"command":"nosuchcmd","args":[],"env":{},"cwd":null,"cols":80,"rows":24})")), ctx);
  ASSERT_FALSE(start_failure);
  EXPECT_EQ(start_failure.error().rfind("Couldn't start nosuchcmd: ", 0), 0u) << start_failure.error();
  EXPECT_EQ(manager.session_count(), 0u);
}

}  // namespace
}  // namespace orvane::pty
