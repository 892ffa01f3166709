/*
 * Runs both secret commands through a real registry and store on top of an in-memory backend, so
 * each test can check the command's answer as well as what was stored. The backend can also be
 * told to fail, which shows how storage errors reach the caller.
 */
#include "credentials/credential_commands.hpp"

#include <gtest/gtest.h>

#include "credentials/memory_backend.hpp"
#include "lib/testing/bridge_fakes.hpp"

namespace orvane::credentials {
namespace {

using NoContext = orvane::testing::FakeCallContext;

// Member order matters: the store refers to the backend, and the registered commands refer to the
// store. Members are destroyed in reverse, so the registry goes before the store it must not
// outlive.
class CredentialCommands : public ::testing::Test {
 protected:
  CredentialCommands() { register_credential_commands(registry, store); }
  bridge::Result call(const std::string& name, const Json& args) { return registry.call(name, args, ctx); }

  MemoryBackend backend;
  CredentialStore store{backend};
  bridge::Registry registry;
  NoContext ctx;
};

TEST_F(CredentialCommands, SecretIsStoredUnderTheUpperCasedId) {
  auto set = call("connection_secret_set", {{"id", "ab12cd"}, {"secret", "pw"}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_TRUE(set->is_null());
  auto blob = backend.blob("AB12CD.Orvane SSH");
  ASSERT_TRUE(blob);
  // Text is stored as UTF-16LE, so each ASCII letter takes two bytes, low byte first, with no
  // terminator.
  EXPECT_EQ(std::vector<std::uint8_t>(blob->span().begin(), blob->span().end()),
            (std::vector<std::uint8_t>{'p', 0, 'w', 0}));
  EXPECT_EQ(backend.user("AB12CD.Orvane SSH"), "AB12CD");
  EXPECT_EQ(*call("connection_secret_exists", {{"id", "ab12cd"}}), Json(true));
  EXPECT_EQ(*call("connection_secret_exists", {{"id", "AB12CD"}}), Json(true));
}

TEST_F(CredentialCommands, NullOrEmptySecretDeletes) {
  for (Json secret : {Json(nullptr), Json("")}) {
    // Stores a value first, so that the delete has something to remove in each round.
    ASSERT_TRUE(call("connection_secret_set", {{"id", "x1"}, {"secret", "pw"}}));
    ASSERT_TRUE(call("connection_secret_set", {{"id", "x1"}, {"secret", secret}}));
    EXPECT_EQ(*call("connection_secret_exists", {{"id", "x1"}}), Json(false));
    // Again, with nothing stored: still succeeds.
    EXPECT_TRUE(call("connection_secret_set", {{"id", "x1"}, {"secret", secret}}));
  }
}

TEST_F(CredentialCommands, EmptyStoredValueExists) {
  // Written through the store directly, because the set command would treat an empty secret as a
  // delete.
  ASSERT_TRUE(store.write_bytes(kSshService, "E1", {}));
  EXPECT_EQ(*call("connection_secret_exists", {{"id", "e1"}}), Json(true));
}

TEST_F(CredentialCommands, ErrorsAreTheStoreTexts) {
  // One unit over the limit of 1280. The message says 2560 because it gives the limit in bytes,
  // two per unit.
  auto tooLong = call("connection_secret_set", {{"id", "x"}, {"secret", std::string(1281, 'p')}});
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error(),
            "Couldn't save to your keyring: Attribute 'password encoded as UTF-16' is longer than platform "
            "limit of 2560 chars");
  // An id that is not a string fails too, and the empty backend shows that neither call wrote
  // anything.
  EXPECT_FALSE(call("connection_secret_set", {{"id", 5}, {"secret", "pw"}}));
  EXPECT_EQ(backend.size(), 0u);
}

// Both wait for the keyring (seconds while it is slow or asks to be unlocked), so they run as
// tasks, never on the UI thread.
TEST_F(CredentialCommands, RunAsTasks) {
  for (const char* name : {"connection_secret_set", "connection_secret_exists"}) {
    ASSERT_NE(registry.find(name), nullptr) << name;
    EXPECT_EQ(registry.find(name)->runs, bridge::Runs::Task) << name;
  }
}

// An unreachable keyring is an error, never "removed" or "not stored".
TEST_F(CredentialCommands, UnreachableKeyringIsAnError) {
  ASSERT_TRUE(call("connection_secret_set", {{"id", "x1"}, {"secret", "pw"}}));
  backend.fail_with(no_storage_access("the Secret Service did not answer in time"));
  const std::string why = "Couldn't access platform secure storage: the Secret Service did not answer in time";
  // A null secret takes the delete path, hence the delete wording.
  EXPECT_EQ(call("connection_secret_set", {{"id", "x1"}, {"secret", nullptr}}).error(),
            "Couldn't delete from your keyring: " + why);
  EXPECT_EQ(call("connection_secret_exists", {{"id", "x1"}}).error(), "Couldn't read from your keyring: " + why);
  backend.fail_with(std::nullopt);
  // With the failure cleared, the entry is still there: the failed delete removed nothing.
  EXPECT_EQ(*call("connection_secret_exists", {{"id", "x1"}}), Json(true));
}

}  // namespace
}  // namespace orvane::credentials
