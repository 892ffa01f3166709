// A vault command whose file write or keyring step fails: memory, keyring and file stay as they
// were, or the error says exactly what changed (and that change is announced).
#include <gtest/gtest.h>

#include <functional>

#include "credentials/credential_commands.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "vault/vault_commands.hpp"
#include "vault/vault_test_support.hpp"

namespace orvane::vault {
namespace {

using credentials::MemoryBackend;
using testing::Computer;
using testing::connection;
using testing::encrypted_file;
using testing::read_text;
using testing::write_text;

constexpr const char* kPassphrase = "old passphrase";
// The name under which the test backend files the data key: the entry, a dot, then the service.
// The password of connection "A" follows the same pattern as "A.Orvane SSH".
const std::string kKeyTarget = "vault-key.Orvane SSH Vault";
// The part after the colon must match the reason the tests give to `no_storage_access`, since the
// expected messages are put together from this text.
const std::string kTimedOut = "Couldn't access platform secure storage: the Secret Service did not answer in time";

using Events = orvane::testing::RecordingEventSink;

using NoContext = orvane::testing::FakeCallContext;

// How the vault stands once it has been loaded. `Unlocked` and `Locked` use the same kind of
// encrypted file and differ only in whether the keyring holds its data key.
enum class Start { Plain, Unlocked, Locked };

// One computer with connection "A" (and its password) in a plain, an unlocked or a locked vault.
class Vault {
 public:
  // Writes file and keyring before the first command, then takes a snapshot. That snapshot loads
  // the file, so a fault switched on later strikes the command under test and not the loading.
  explicit Vault(Start start) {
    if (start == Start::Plain) {
      write_text(pc.file(), R"({"connections": [{"id": "A", "host": "a"}], "encryption": "none", "version": 1})");
    } else {
      auto key = random_bytes(kKeySize);
      write_text(pc.file(), encrypted_file(kPassphrase, {connection("A", "a")}, 1, key));
      if (start == Start::Unlocked) {
        // This one line makes the difference between an unlocked and a locked start.
        EXPECT_TRUE(pc.keys.remember(key));
      }
    }
    EXPECT_TRUE(pc.store.write_text("Orvane SSH", "A", "ssh password"));
    register_vault_commands(registry, store, events, pc.store);
    EXPECT_EQ(call("vault_snapshot")->at("state"), start == Start::Locked  ? "locked"
                                                   : start == Start::Plain ? "open"
                                                                           : "unlocked");
  }

  bridge::Result call(const std::string& name, const Json& args = Json::object()) {
    return registry.call(name, args, ctx);
  }

  // What can be seen of the vault: memory (snapshot without its error), file and keyring.
  struct Seen {
    Json memory;
    std::string file;
    std::optional<credentials::SecretBytes> key;
    bool password;
    bool operator==(const Seen&) const = default;
  };
  Seen seen() {
    // The snapshot's error is left out of the comparison: a failed write is meant to set it, while
    // everything else must stay equal.
    Json memory = call("vault_snapshot").value();
    memory.erase("error");
    // Reads the keyring's backend directly, so the data key is compared by value and the password
    // by its presence.
    return {memory, read_text(pc.file()), pc.backend.blob(kKeyTarget), pc.backend.blob("A.Orvane SSH").has_value()};
  }

  // `pc` comes first because `store` uses its keys and writer, and `registry` comes after what its
  // commands refer to, so it is destroyed before them.
  Computer pc;
  VaultStore store{pc.keys, [this] { return pc.file(); }, pc.writer()};
  Events events;
  bridge::Registry registry;
  NoContext ctx;
};

// The command under test; its error text, if any.
using Command = std::function<std::optional<std::string>(Vault&)>;

// Name and arguments are moved into the closure, because the command sits in a parameter table and
// runs long after this call has returned. Success is nullopt, so a test can compare the result
// directly with the expected error.
Command command(std::string name, Json args = Json::object()) {
  return [name = std::move(name), args = std::move(args)](Vault& v) -> std::optional<std::string> {
    auto result = v.call(name, args);
    if (result) return std::nullopt;
    return result.error();
  };
}

// A launch is made on the store itself, not through the registry, but has the same shape as
// `command` so that it fits into the same table.
Command launch(std::string id) {
  return [id = std::move(id)](Vault& v) -> std::optional<std::string> {
    auto result = v.store.record_launch(id, nullptr, v.events);
    if (result) return std::nullopt;
    return result.error();
  };
}

Json save_args(const char* id, const char* host) { return {{"connection", {{"id", id}, {"host", host}}}}; }

// A command, the state it starts from and the name shown for the case. The expected error is the
// same for every row, so it is not part of the table.
struct WriteCase {
  const char* name;
  Start start;
  Command run;
};

class WriteFails : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFails, LeavesMemoryKeyringAndFileAsTheyWere) {
  Vault v(GetParam().start);
  // Taken before the disk fills up, so it shows the state the failed command must leave behind.
  auto before = v.seen();
  v.pc.disk_full = true;
  const std::string error = "Couldn't save the connections: No space left on device";
  EXPECT_EQ(GetParam().run(v), error);
  EXPECT_TRUE(v.events.payloads().empty());
  // The failure is also kept in the snapshot, where it can be seen after the command has returned.
  EXPECT_EQ(v.call("vault_snapshot")->at("error"), error);
  EXPECT_EQ(v.seen(), before);

  // Nothing of the failed change turns up in a later write either.
  v.pc.disk_full = false;
  // A save writes the full list of connections. If the failed change had stayed in memory, for
  // instance "B" or a launch stamp, it would reach the file now.
  ASSERT_TRUE(v.call("vault_save", save_args("LATER", "later")));
  auto file = parse_vault_file(read_text(v.pc.file()));
  ASSERT_TRUE(file);
  // What was there before plus the new connection at the end, and nothing else.
  Json expected = before.memory["connections"];
  expected.push_back(to_json(connection("LATER", "later")));
  if (file->encrypted) {
    // Still sealed with the old passphrase.
    auto fresh = v.pc.start();
    (void)fresh.lock();
    // The lock above drops the remembered data key, so only the passphrase can open the file.
    // After a failed change to "new", the old one must still work.
    ASSERT_TRUE(fresh.unlock(kPassphrase));
    EXPECT_EQ(fresh.snapshot()["connections"], expected);
  } else {
    // A plain file is right only if the vault was plain before. This catches a failed removal of
    // encryption that would still take effect with the next save.
    EXPECT_EQ(before.memory["encrypted"], false);
    EXPECT_EQ(v.pc.start().snapshot()["connections"], expected);
  }
}

// No row starts locked. The delete rows pass "a" for the connection "A", so they also rely on ids
// matching regardless of case.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, WriteFails,
    ::testing::Values(
        WriteCase{"save_new", Start::Plain, command("vault_save", save_args("B", "b"))},
        WriteCase{"save_replacing", Start::Plain, command("vault_save", save_args("A", "changed"))},
        WriteCase{"save_sealed", Start::Unlocked, command("vault_save", save_args("B", "b"))},
        WriteCase{"delete", Start::Plain, command("vault_delete", {{"id", "a"}})},
        WriteCase{"delete_sealed", Start::Unlocked, command("vault_delete", {{"id", "a"}})},
        WriteCase{"launch", Start::Plain, launch("A")}, WriteCase{"launch_sealed", Start::Unlocked, launch("A")},
        WriteCase{"first_passphrase", Start::Plain, command("vault_set_passphrase", {{"passphrase", "new"}})},
        WriteCase{"new_passphrase", Start::Unlocked, command("vault_set_passphrase", {{"passphrase", "new"}})},
        WriteCase{"remove_encryption", Start::Unlocked, command("vault_remove_encryption")}),
    [](const auto& info) { return std::string(info.param.name); });

// A command whose file or memory change succeeds but whose keyring step fails. `failing` picks the
// kind of keyring call that breaks, and `state` and `file_encryption` tell what has changed all
// the same.
struct KeyringCase {
  const char* name;
  Start start;
  MemoryBackend::Call failing;
  Command run;
  std::string error;
  const char* state;  // after the command
  const char* file_encryption;
};

class KeyringStepFails : public ::testing::TestWithParam<KeyringCase> {};

TEST_P(KeyringStepFails, AfterTheWriteTheErrorSaysWhatChanged) {
  const auto& c = GetParam();
  Vault v(c.start);
  // Set only after the constructor, which itself writes the password and perhaps the data key to
  // the keyring.
  v.pc.backend.fail_on(c.failing, credentials::no_storage_access("the Secret Service did not answer in time"));
  EXPECT_EQ(c.run(v), c.error);
  // What did change is announced like any change.
  ASSERT_EQ(v.events.payloads().size(), 1u);
  // The command returns an error, yet the announced state is the new one: listeners must not go on
  // showing the state from before.
  EXPECT_EQ(v.events.payloads()[0]["state"], c.state);
  EXPECT_EQ(v.call("vault_snapshot")->at("state"), c.state);
  EXPECT_EQ(Json::parse(read_text(v.pc.file()))["encryption"], c.file_encryption);
}

// Storing a key breaks on Write, forgetting one on Remove. The lock and unlock rows expect
// "passphrase-v1", as neither command alters the file's form; the first passphrase and the removal
// do change it, although they report an error.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, KeyringStepFails,
    ::testing::Values(
        KeyringCase{"first_passphrase", Start::Plain, MemoryBackend::Call::Write,
                    command("vault_set_passphrase", {{"passphrase", "new"}}),
                    "The connections are saved sealed with the new passphrase, but your keyring couldn't remember the "
                    "vault key (" +
                        kTimedOut + "): the next start will ask for the passphrase.",
                    "unlocked", "passphrase-v1"},
        KeyringCase{"remove_encryption", Start::Unlocked, MemoryBackend::Call::Remove,
                    command("vault_remove_encryption"),
                    "The connections are saved without encryption, but your keyring couldn't forget the old vault "
                    "key (" +
                        kTimedOut + ").",
                    "open", "none"},
        KeyringCase{"lock", Start::Unlocked, MemoryBackend::Call::Remove, command("vault_lock"),
                    "The vault is locked, but your keyring couldn't forget its key (" + kTimedOut +
                        "): the next start may open it without the passphrase.",
                    "locked", "passphrase-v1"},
        KeyringCase{"unlock", Start::Locked, MemoryBackend::Call::Write,
                    command("vault_unlock", {{"passphrase", kPassphrase}}),
                    "The vault is unlocked, but your keyring couldn't remember its key (" + kTimedOut +
                        "): the next start will ask for the passphrase.",
                    "unlocked", "passphrase-v1"},
        KeyringCase{"delete", Start::Plain, MemoryBackend::Call::Remove, command("vault_delete", {{"id", "a"}}),
                    "The connection is deleted, but your keyring couldn't delete its password (" + kTimedOut + ").",
                    "open", "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// A keyring that cannot be asked at start (still starting at login, locked, hung) keeps the
// vault locked with a reason, and forgets nothing: the next start opens it unasked.
TEST(VaultStart, UnreachableKeyringKeepsTheRememberedKey) {
  Computer pc;
  auto key = random_bytes(kKeySize);
  write_text(pc.file(), encrypted_file(kPassphrase, {connection("A", "a")}, 1, key));
  // Remembered before reads begin to fail, so the key is present but cannot be asked for. That
  // must not be treated like a missing or stale key.
  ASSERT_TRUE(pc.keys.remember(key));
  pc.backend.fail_on(MemoryBackend::Call::Read,
                     credentials::no_storage_access("the Secret Service did not answer in time"));
  {
    auto vault = pc.start();
    auto snap = vault.snapshot();
    EXPECT_EQ(snap["state"], "locked");
    EXPECT_EQ(snap["error"], "The vault stays locked because your keyring couldn't be asked for its key (" + kTimedOut +
                                 "). Unlock it with the passphrase.");
  }
  // Passing nullopt ends the failure, as if the keyring had become reachable again.
  pc.backend.fail_on(MemoryBackend::Call::Read, std::nullopt);
  EXPECT_EQ(pc.remembered(), key);
  // A new start opens the vault with the kept key. Had the failed start removed it, the state here
  // would be "locked".
  EXPECT_EQ(pc.start().snapshot()["state"], "unlocked");
}

}  // namespace
}  // namespace orvane::vault
