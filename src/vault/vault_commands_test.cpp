/*
 * Drives the vault commands through a registry and a store set up on a test computer, and checks
 * three results side by side: the returned Json, the payloads the sink recorded and the number of
 * sync hook calls. A successful change announces a snapshot of the vault. The hook runs for a
 * save, a delete, a launch and a new passphrase, but not for lock, unlock or removing encryption.
 * Failed calls leave both counts alone. Launches go straight to the store, and the last test
 * searches the data folder for secrets in several encodings.
 */
#include "vault/vault_commands.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "credentials/credential_commands.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "vault/vault_test_support.hpp"

namespace orvane::vault {
namespace {

using testing::Computer;

class RecordingSink : public orvane::testing::RecordingEventSink {
 public:
  RecordingSink() : RecordingEventSink("vault-changed") {}
};

using NoContext = orvane::testing::FakeCallContext;

// Members are destroyed in reverse order, so the registry goes before the sink, the store and the
// computer that its commands refer to. Keep `pc` first: `store` is built from its keys and its
// writer.
class VaultCommands : public ::testing::Test {
 protected:
  VaultCommands() {
    store.set_sync_hook([this] { ++pushes; });
    register_vault_commands(registry, store, sink, pc.store);
    credentials::register_credential_commands(registry, pc.store);
  }
  bridge::Result call(const std::string& name, const Json& args = Json::object()) {
    return registry.call(name, args, ctx);
  }
  // A failed save is reported with its error but does not end the test; the caller then gets a
  // null Json.
  Json saved(const std::string& id, const std::string& host) {
    auto r = call("vault_save", {{"connection", {{"id", id}, {"host", host}}}});
    EXPECT_TRUE(r) << r.error();
    return r.value_or(Json());
  }

  Computer pc;
  VaultStore store{pc.keys, [this] { return pc.file(); }, pc.writer()};
  RecordingSink sink;
  bridge::Registry registry;
  NoContext ctx;
  int pushes = 0;
};

TEST_F(VaultCommands, AllVaultCommandsRunAsTasks) {
  for (const char* name : {"vault_snapshot", "vault_save", "vault_delete", "vault_lock", "vault_unlock",
                           "vault_set_passphrase", "vault_remove_encryption"}) {
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(registry.find(name), nullptr) << name;
    EXPECT_EQ(registry.find(name)->runs, bridge::Runs::Task) << name;
  }
  // The secret commands wait for the keyring: tasks as well.
  EXPECT_EQ(registry.find("connection_secret_set")->runs, bridge::Runs::Task);
  EXPECT_EQ(registry.find("connection_secret_exists")->runs, bridge::Runs::Task);
}

TEST_F(VaultCommands, SaveAnnouncesAndNotifiesTheSync) {
  EXPECT_EQ(call("vault_snapshot")->at("state"), "open");
  EXPECT_TRUE(sink.payloads().empty());

  // The store tidies what it saves: "abc" comes back as "ABC" and " host " without its blanks. The
  // announced entry must equal the returned one.
  Json c = saved("abc", " host ");
  EXPECT_EQ(c["id"], "ABC");
  EXPECT_EQ(c["host"], "host");
  ASSERT_EQ(sink.payloads().size(), 1u);
  EXPECT_EQ(sink.payloads()[0]["connections"][0], c);
  EXPECT_EQ(pushes, 1);

  // Failures announce nothing.
  auto bad = call("vault_save", {{"connection", {{"id", "x"}, {"host", ""}}}});
  EXPECT_EQ(bad.error(), "A connection needs a host and a port between 1 and 65535.");
  auto malformed = call("vault_save", {{"connection", {{"host", "h"}}}});
  EXPECT_EQ(malformed.error(), "missing field `id`");
  EXPECT_EQ(sink.payloads().size(), 1u);
  EXPECT_EQ(pushes, 1);
}

TEST_F(VaultCommands, DeleteForgetsTheSecretAfterwards) {
  saved("abc", "h");
  ASSERT_TRUE(call("connection_secret_set", {{"id", "abc"}, {"secret", "pw"}}));
  // The secret was set under "abc" but is kept under "ABC", so the delete below, again given
  // "abc", has to reach the upper-case name.
  ASSERT_EQ(pc.store.secret_exists("Orvane SSH", "ABC"), true);
  auto r = call("vault_delete", {{"id", "abc"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(pc.store.secret_exists("Orvane SSH", "ABC"), false);
  EXPECT_EQ(sink.payloads().back()["connections"], Json::array());
  // One push for the save and one for the delete; storing the secret adds none.
  EXPECT_EQ(pushes, 2);
}

TEST_F(VaultCommands, LaunchStampsWritesAndAnnounces) {
  saved("ID1", "h");
  // "id1" finds "ID1", and nullptr means that no check can refuse the launch.
  auto launched = store.record_launch("id1", nullptr, sink);
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_FALSE(launched->last_connected);  // the copy taken before the stamp
  Json stored = sink.payloads().back()["connections"][0];
  EXPECT_TRUE(
      std::regex_match(stored["lastConnected"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_NE(testing::read_text(pc.file()).find("\"lastConnected\": "), std::string::npos);
  EXPECT_EQ(pushes, 2);

  EXPECT_EQ(store.record_launch("nope", nullptr, sink).error(), "This connection no longer exists.");
  // A check that returns a text refuses the launch with that text. Both counts stay at 2, the save
  // and the first launch, so a refusal neither announces nor pushes.
  auto refused = store.record_launch(
      "ID1", [](const Connection&) { return std::optional<std::string>("This connection has no host."); }, sink);
  EXPECT_EQ(refused.error(), "This connection has no host.");
  EXPECT_EQ(sink.payloads().size(), 2u);
  EXPECT_EQ(pushes, 2);
}

TEST_F(VaultCommands, EncryptionCommandsAnnounceButOnlyPassphraseNotifies) {
  saved("A", "h");
  int pushes_before = pushes;
  auto set = call("vault_set_passphrase", {{"passphrase", "pw"}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->at("state"), "unlocked");
  EXPECT_EQ(pushes, pushes_before + 1);
  auto locked = call("vault_lock");
  EXPECT_EQ(locked->at("state"), "locked");
  EXPECT_EQ(call("vault_unlock", {{"passphrase", "nope"}}).error(), "The passphrase is wrong.");
  auto unlocked = call("vault_unlock", {{"passphrase", "pw"}});
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->at("connections").size(), 1u);
  auto plain = call("vault_remove_encryption");
  EXPECT_EQ(plain->at("state"), "open");
  EXPECT_EQ(pushes, pushes_before + 1);
  // The wrong passphrase is missing from this sum, because a failed unlock announces nothing.
  EXPECT_EQ(sink.payloads().size(), 5u);  // save, set, lock, unlock, remove
  EXPECT_EQ(sink.payloads().back(), *plain);
}

// Searches every file under `folder` for each needle.
std::vector<std::string> found_in(const std::filesystem::path& folder, const std::vector<std::string>& needles) {
  // A hit names the file but not the needle, so a failing test does not print the secret. A file
  // that holds two needles is listed twice.
  std::vector<std::string> hits;
  for (auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string content = testing::read_text(entry.path());
    for (const auto& needle : needles)
      if (content.find(needle) != std::string::npos) hits.push_back(entry.path().string() + " holds a secret");
  }
  return hits;
}

// Puts a zero byte after each character, which is UTF-16 little-endian for ASCII input only: "pw"
// becomes the four bytes 70 00 77 00.
std::string utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// The first save happens while the vault is still plain, before the passphrase seals it. The
// search runs over the whole folder at the end, so it would also find a leftover copy of that
// earlier file.
TEST_F(VaultCommands, NoSecretEverReachesTheDataFolder) {
  const std::string password = "ssh-Password-9137";
  const std::string passphrase = "vault-Passphrase-4421";
  saved("conn", "example.org");
  ASSERT_TRUE(call("connection_secret_set", {{"id", "conn"}, {"secret", password}}));
  ASSERT_TRUE(call("vault_set_passphrase", {{"passphrase", passphrase}}));
  ASSERT_TRUE(call("vault_lock"));
  ASSERT_TRUE(call("vault_unlock", {{"passphrase", passphrase}}));
  saved("conn2", "second.example.org");
  ASSERT_TRUE(store.record_launch("CONN", nullptr, sink));

  auto key = pc.remembered();
  ASSERT_TRUE(key);
  // The data key is looked for as raw bytes and as base64, since the vault file carries its binary
  // fields in base64.
  std::string raw_key(key->span().begin(), key->span().end());
  std::string b64_key = text::base64_encode(key->span());
  std::vector<std::string> needles = {password, passphrase, utf16(password), utf16(passphrase),
                                      raw_key,  b64_key,    "example.org"};
  EXPECT_EQ(found_in(pc.folder.path(), needles), std::vector<std::string>{});
  // The connections are there, only sealed.
  EXPECT_EQ(call("vault_snapshot")->at("connections").size(), 2u);
  // The password has to be in the keyring; otherwise the empty search result above would prove
  // little.
  EXPECT_EQ((*pc.store.lookup_text("Orvane SSH", "CONN"))->view(), password);
}

}  // namespace
}  // namespace orvane::vault
