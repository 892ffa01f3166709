// The whole secret path against a real Secret Service daemon (scripts/with-secret-service.sh).
#include <gtest/gtest.h>

#include "credentials/credential_commands.hpp"
#include "credentials/secret_service_backend.hpp"
#include "credentials/stopped_secret_service.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "vault/vault_commands.hpp"
#include "vault/vault_test_support.hpp"

namespace orvane::vault {
namespace {

using Sink = orvane::testing::RecordingEventSink;

using Context = orvane::testing::FakeCallContext;

// Gives the UTF-16 little-endian bytes of ASCII text: `ab` becomes `a`, 0, `b`, 0. The braces pick
// the initializer-list overload, which keeps the zero byte that a C string would end at.
std::string utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// Saves a connection, stores its password and sets a passphrase through the registry, then
// restarts, locks and unlocks before searching the folder for the secrets. vault_delete and
// vault_remove_encryption come last, since they remove what the earlier checks need.
TEST(VaultWithSecretService, SecretsStayOutOfTheDataFolder) {
  testing::TempFolder folder;
  auto path = folder.path() / "connections.json";
  auto backend = credentials::make_secret_service_backend();
  credentials::CredentialStore store(*backend);
  credentials::CredentialVaultKeyStore keys(store);
  Sink sink;
  Context ctx;
  bridge::Registry registry;
  // Held by pointer so that it can be replaced below to act out a restart while the key store and
  // folder stay.
  auto vault = std::make_unique<VaultStore>(keys, [&] { return path; });
  register_vault_commands(registry, *vault, sink, store);
  credentials::register_credential_commands(registry, store);
  auto call = [&](const char* name, const Json& args) { return registry.call(name, args, ctx); };

  const std::string password = "real-ssh-Password-55";
  const std::string passphrase = "real-vault-Passphrase-77";
  // The empty id makes VaultState::save create one, so later calls use the id from the answer.
  auto saved = call("vault_save", {{"connection", {{"id", ""}, {"host", "db.internal"}, {"user", "ops"}}}});
  ASSERT_TRUE(saved) << saved.error();
  std::string id = saved->at("id");
  ASSERT_TRUE(call("connection_secret_set", {{"id", id}, {"secret", password}}));
  ASSERT_TRUE(call("vault_set_passphrase", {{"passphrase", passphrase}}));
  auto recalled = keys.recall();
  // Two conditions: the keyring answered, and it held a key.
  ASSERT_TRUE(recalled && *recalled);
  credentials::SecretBytes remembered = std::move(**recalled);

  // A restart opens it with the key remembered in the Secret Service.
  vault = std::make_unique<VaultStore>(keys, [&] { return path; });
  // The old commands were registered with the VaultStore just destroyed, so they go before the
  // next call. `call` refers to the registry variable and sees the new one.
  registry = bridge::Registry();
  register_vault_commands(registry, *vault, sink, store);
  credentials::register_credential_commands(registry, store);
  EXPECT_EQ(call("vault_snapshot", Json::object())->at("state"), "unlocked");

  ASSERT_TRUE(call("vault_lock", Json::object()));
  EXPECT_TRUE([&] {
    auto r = keys.recall();
    return r && !*r;
  }());  // answered: nothing
  auto unlocked = call("vault_unlock", {{"passphrase", passphrase}});
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(unlocked->at("connections").at(0).at("host"), "db.internal");
  // Unlocking unwraps the data key stored in the file and remembers it again, so it equals the key
  // from before the lock.
  EXPECT_EQ(keys.recall(), remembered);
  EXPECT_EQ(*call("connection_secret_exists", {{"id", id}}), Json(true));
  EXPECT_EQ((*store.lookup_text("Orvane SSH", id))->view(), password);

  // Built from iterators, so a zero byte in the key does not cut the search text short.
  std::string raw_key(remembered.span().begin(), remembered.span().end());
  for (auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    std::string content = testing::read_text(entry.path());
    // The host is among the needles because the connection list itself is sealed, not just the
    // passwords.
    for (const std::string& needle : {password, passphrase, utf16(password), utf16(passphrase), raw_key,
                                      text::base64_encode(remembered.span()), std::string("db.internal")})
      EXPECT_EQ(content.find(needle), std::string::npos) << entry.path();
  }

  ASSERT_TRUE(call("vault_delete", {{"id", id}}));
  // Equality with false needs an actual answer; a failed lookup would not pass.
  EXPECT_EQ(store.secret_exists("Orvane SSH", id), false);
  ASSERT_TRUE(call("vault_remove_encryption", Json::object()));
  EXPECT_TRUE([&] {
    auto r = keys.recall();
    return r && !*r;
  }());  // answered: nothing
}

// The keyring daemon stops answering (hung, or still starting at login): the vault opens
// locked with the reason, the secret commands fail instead of answering "absent", and nothing
// is forgotten; once the daemon answers again the vault opens unasked.
TEST(VaultWithSecretService, StoppedKeyringIsAnErrorNotAbsence) {
  testing::TempFolder folder;
  auto path = folder.path() / "connections.json";
  auto setup_backend = credentials::make_secret_service_backend();
  credentials::CredentialStore setup(*setup_backend);
  credentials::CredentialVaultKeyStore setup_keys(setup);
  // Made here so that the test can later check that the keyring still holds this very key.
  auto key = random_bytes(kKeySize);
  testing::write_text(path, testing::encrypted_file("pw", {testing::connection("A", "a")}, 1, key));
  ASSERT_TRUE(setup_keys.remember(key));
  ASSERT_TRUE(setup.write_text("Orvane SSH", "A", "ssh password"));

  // A short time limit, so that the test does not wait for the usual one.
  auto backend = credentials::make_secret_service_backend(std::chrono::milliseconds(300));
  credentials::CredentialStore store(*backend);
  credentials::CredentialVaultKeyStore keys(store);
  Sink sink;
  Context ctx;
  {
    // The outage lasts as long as this object lives, so the checks after the block talk to an
    // answering daemon again.
    credentials::testing::StoppedSecretService stopped;
    bridge::Registry registry;
    VaultStore vault(keys, [&] { return path; });
    register_vault_commands(registry, vault, sink, store);
    credentials::register_credential_commands(registry, store);
    auto snapshot = registry.call("vault_snapshot", Json::object(), ctx);
    // A silent keyring doesn't fail the snapshot; the trouble is reported inside it.
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->at("state"), "locked");
    EXPECT_EQ(snapshot->at("error"),
              "The vault stays locked because your keyring couldn't be asked for its key (Couldn't access platform "
              "secure storage: the Secret Service did not answer in time). Unlock it with the passphrase.");
    EXPECT_EQ(registry.call("connection_secret_exists", {{"id", "a"}}, ctx).error(),
              "Couldn't read from your keyring: Couldn't access platform secure storage: the Secret Service did not "
              "answer in time");
  }
  EXPECT_EQ(setup_keys.recall(), key);
  EXPECT_EQ(setup.secret_exists("Orvane SSH", "A"), true);
  // A new VaultState is needed because each one reads the file only once; this one opens with the
  // recalled key and no passphrase.
  EXPECT_EQ(VaultState(setup_keys, [&] { return path; }).snapshot()["state"], "unlocked");
  // These entries live in the daemon, not in the temporary folder, so the test has to remove them
  // itself.
  ASSERT_TRUE(setup_keys.forget());
  ASSERT_TRUE(setup.erase("Orvane SSH", "A"));
}

}  // namespace
}  // namespace orvane::vault
