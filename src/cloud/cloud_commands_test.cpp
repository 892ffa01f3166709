// The cloud commands on the bridge: where each runs, the snapshot's exact shape, and arguments
// that cannot be read stopping a command before it does anything.
#include <gtest/gtest.h>

#include "cloud/cloud_commands.hpp"
#include "cloud/cloud_test_support.hpp"

namespace orvane::cloudsync {
namespace {

using bridge::Runs;

// One row of the table below: a command's name and where it must run.
struct CommandCase {
  const char* name;
  Runs runs;
};

// GoogleTest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CloudCommand : public ::testing::TestWithParam<CommandCase> {};

// Looks the command up without calling it, so an empty service address is enough. A command moved
// from Task to Inline would fail here before it could block its caller.
TEST_P(CloudCommand, RunsWhereItMayWait) {
  testing::Pc pc("");
  bridge::Registry registry;
  register_cloud_commands(registry, pc.start());
  const bridge::Command* command = registry.find(GetParam().name);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->runs, GetParam().runs);
}

// The command name becomes the test name. GoogleTest requires such names to be unique and made of
// letters, digits and underscores, which these are.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloudCommand,
    ::testing::Values(CommandCase{"cloud_snapshot", Runs::Inline}, CommandCase{"cloud_cancel_sign_in", Runs::Inline},
                      CommandCase{"cloud_sign_in", Runs::Task}, CommandCase{"cloud_sign_out", Runs::Task},
                      CommandCase{"cloud_delete_account", Runs::Task}, CommandCase{"cloud_sync_now", Runs::Task},
                      CommandCase{"cloud_refresh", Runs::Task}, CommandCase{"cloud_resolve", Runs::Task}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CloudCommands, AnswerWithTheSnapshotInItsOrder) {
  // The address only has to be non-empty here: that makes both providers show as available, where
  // the last test's empty one does not.
  testing::Pc pc("http://127.0.0.1:9", "DESK-7");
  bridge::Registry registry;
  register_cloud_commands(registry, pc.start());
  orvane::testing::FakeCallContext caller;
  auto snapshot = registry.call("cloud_snapshot", Json::object(), caller);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // Compared as text, so the order of the members counts as well as their values.
  EXPECT_EQ(snapshot->dump(),
            R"({"status":{"kind":"signedOut"},"signedIn":false,"email":null,"provider":null,"lastError":null,)"
            R"("googleAvailable":true,"appleAvailable":true,"deviceName":"DESK-7","notice":null})");
  // Signed out, these change nothing and send nothing.
  for (const char* name : {"cloud_sync_now", "cloud_delete_account"}) {
    auto answer = registry.call(name, Json::object(), caller);
    ASSERT_TRUE(answer) << name;
    // Equality with the first snapshot also covers lastError: a request that was tried and failed
    // could not leave its text there unnoticed.
    EXPECT_EQ(*answer, *snapshot) << name;
  }
  EXPECT_EQ(registry.call("cloud_resolve", Json{{"keep", "cloud"}}, caller).value(), *snapshot);
  // Cancelling with no attempt under way is no error, and the answer is null rather than a
  // snapshot.
  EXPECT_EQ(registry.call("cloud_cancel_sign_in", Json::object(), caller).value(), nullptr);
}

TEST(CloudCommands, WithoutTheirArgumentsDoNothing) {
  testing::Pc pc("");
  bridge::Registry registry;
  register_cloud_commands(registry, pc.start());
  // Counted after start, so that events sent while starting do not matter. A sign_in that got as
  // far as its first step would add one, as it broadcasts before it looks at the provider.
  const auto events_before = pc.events.events().size();
  orvane::testing::FakeCallContext caller;
  EXPECT_FALSE(registry.call("cloud_sign_in", Json::object(), caller));
  // A value of the wrong type is refused like a missing one; 1 is not turned into "1".
  EXPECT_FALSE(registry.call("cloud_sign_in", Json{{"provider", 1}}, caller));
  EXPECT_FALSE(registry.call("cloud_resolve", Json::object(), caller));
  EXPECT_EQ(pc.events.events().size(), events_before);
}

TEST(CloudCommands, SignInWithAnUnknownProviderSaysSo) {
  testing::Pc pc("http://127.0.0.1:9");
  bridge::Registry registry;
  register_cloud_commands(registry, pc.start());
  orvane::testing::FakeCallContext caller;
  // Provider names are matched exactly, so the capital G leads to the unknown-provider branch.
  auto answer = registry.call("cloud_sign_in", Json{{"provider", "Google"}}, caller);
  // The call itself succeeds; the failure is told in the snapshot's lastError.
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["lastError"], "Unknown sign-in provider Google.");
  EXPECT_EQ((*answer)["status"], Json({{"kind", "signedOut"}}));
  // Every window heard of the attempt and of its end.
  const auto events = pc.events.events();
  // sign_in broadcasts once when it enters syncing and once when it fails. More are allowed, since
  // starting may have sent some.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back().name, "cloud-changed");
  // The last event and the returned answer agree, so the calling window and the others show the
  // same state.
  EXPECT_EQ(events.back().payload, *answer);
}

// A build with no service address offers no sign-in and opens no browser.
TEST(CloudCommands, WithoutAServiceOfferNoSignIn) {
  testing::Pc pc("");
  std::vector<std::string> opened;
  bridge::Registry registry;
  // This opener records the URL instead of starting a browser, which lets the end of the test
  // prove that none was asked for.
  register_cloud_commands(registry, pc.start([&opened](const std::string& url) -> std::expected<void, std::string> {
    opened.push_back(url);
    return {};
  }));
  orvane::testing::FakeCallContext caller;
  const Json snapshot = registry.call("cloud_snapshot", Json::object(), caller).value();
  EXPECT_EQ(snapshot["googleAvailable"], false);
  EXPECT_EQ(snapshot["appleAvailable"], false);
  for (const char* provider : {"google", "apple"}) {
    auto answer = registry.call("cloud_sign_in", Json{{"provider", provider}}, caller);
    ASSERT_TRUE(answer);
    // Both providers give the same text because the missing address is noticed before the provider
    // is looked at.
    EXPECT_EQ((*answer)["lastError"], kNoService);
  }
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace orvane::cloudsync
