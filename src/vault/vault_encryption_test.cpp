/*
 * Follows a vault through its encrypted life: turning encryption on, restarting, locking,
 * unlocking, changing the passphrase, removing encryption and taking over a replacement file. Two
 * keys are involved: one derived from the passphrase wraps a random data key, and the data key
 * seals the connections. The keyring remembers the data key, which is why a restart can open the
 * file unasked and why a changed passphrase leaves other computers working. Each `Computer` has
 * its own file and keyring, and calling `start` on it again plays a restart.
 */
#include <gtest/gtest.h>

#include "vault/vault_state.hpp"
#include "vault/vault_test_support.hpp"

namespace orvane::vault {
namespace {

using testing::Computer;
using testing::connection;
using testing::encrypted_file;
using testing::read_text;
using testing::write_text;

Json file_json(const Computer& pc) { return Json::parse(read_text(pc.file())); }

TEST(VaultEncryption, TurningItOnForAnEmptyVault) {
  Computer pc;
  auto vault = pc.start();
  // The empty passphrase is refused before the vault touches its file.
  EXPECT_EQ(vault.set_passphrase("").error(), "The passphrase can't be empty.");
  EXPECT_FALSE(vault.loaded());  // the file was not read

  ASSERT_TRUE(vault.set_passphrase("correct horse"));
  EXPECT_EQ(vault.mode(), VaultMode::Unlocked);
  Json file = file_json(pc);
  EXPECT_FALSE(file.contains("connections"));
  EXPECT_EQ(file["encryption"], "passphrase-v1");
  EXPECT_EQ(file["version"], 1);
  const Json& e = file["encrypted"];
  // 30 bytes are exactly ten groups of three, so the base64 text has 40 characters and no padding.
  EXPECT_EQ(e["ciphertext"].get<std::string>().size(), 40u);  // 12 + 2 ("[]") + 16 bytes
  // A 16-byte salt leaves one byte over after five groups of three, hence 24 characters that end
  // in "==".
  EXPECT_EQ(e["salt"].get<std::string>().size(), 24u);
  EXPECT_TRUE(e["salt"].get<std::string>().ends_with("=="));
  // The wrapped key is a sealed 32-byte key: 12 + 32 + 16 = 60 bytes, or 80 characters.
  EXPECT_EQ(e["wrappedKey"].get<std::string>().size(), 80u);
  EXPECT_EQ(e["iterations"], 1000000);
  EXPECT_EQ(pc.remembered()->size(), 32u);
  auto snap = vault.snapshot();
  EXPECT_EQ(snap["state"], "unlocked");
  EXPECT_EQ(snap["encrypted"], true);
}

TEST(VaultEncryption, RestartLockUnlockAndPassphraseChange) {
  Computer pc;
  {
    auto vault = pc.start();
    ASSERT_TRUE(vault.save(connection("A", "alpha")));
    ASSERT_TRUE(vault.set_passphrase("first"));
    // Two writes of the same connections differ.
    std::string before = file_json(pc)["encrypted"]["ciphertext"];
    // Nothing changed in between, but each write seals with a fresh nonce, so the ciphertext
    // differs.
    ASSERT_TRUE(vault.write());
    EXPECT_NE(file_json(pc)["encrypted"]["ciphertext"], before);
  }
  {
    // The remembered key opens it without a passphrase.
    auto vault = pc.start();
    EXPECT_EQ(vault.snapshot()["state"], "unlocked");
    EXPECT_EQ(vault.connections().at(0).host, "alpha");
    // Locking hides the connections and also removes the data key from the keyring. Without that
    // removal the next start would open the vault again by itself.
    vault.lock();
    EXPECT_EQ(vault.snapshot()["state"], "locked");
    EXPECT_EQ(vault.snapshot()["connections"], Json::array());
    EXPECT_FALSE(pc.remembered());
    EXPECT_EQ(vault.save(connection("B", "h")).error(), "Unlock the vault first.");
    EXPECT_EQ(vault.set_passphrase("x").error(), "Unlock the vault first.");
    EXPECT_EQ(vault.remove_encryption().error(), "Unlock the vault first.");
  }
  Computer other;  // another computer that remembers the same data key
  std::filesystem::create_directories(other.file().parent_path());
  {
    auto vault = pc.start();
    // The lock in the previous block outlives the restart, since no remembered key is left.
    EXPECT_EQ(vault.snapshot()["state"], "locked");
    std::string file_before = read_text(pc.file());
    EXPECT_EQ(vault.unlock("wrong").error(), "The passphrase is wrong.");
    EXPECT_EQ(vault.mode(), VaultMode::Locked);
    EXPECT_EQ(read_text(pc.file()), file_before);
    ASSERT_TRUE(vault.unlock("first"));
    EXPECT_EQ(vault.snapshot()["state"], "unlocked");
    EXPECT_EQ(vault.connections().at(0).id, "A");
    // Copies the data key before the passphrase changes. The other computer can open the later
    // file only if the change wraps this same key again instead of making a new one.
    ASSERT_TRUE(other.keys.remember(*pc.remembered()));

    ASSERT_TRUE(vault.set_passphrase("second"));
  }
  // The changed passphrase keeps the data key: the other computer opens the file unasked.
  std::filesystem::copy_file(pc.file(), other.file());
  auto elsewhere = other.start();
  EXPECT_EQ(elsewhere.snapshot()["state"], "unlocked");
  auto vault = pc.start();
  // The start above may still open with the remembered key, so it is locked first to make the
  // passphrase count.
  vault.lock();
  EXPECT_EQ(vault.unlock("first").error(), "The passphrase is wrong.");
  EXPECT_TRUE(vault.unlock("second"));
}

// On a plain vault `unlock` succeeds with whatever passphrase and `lock` has no effect, while
// removing encryption that isn't there is an error.
TEST(VaultEncryption, UnlockOfAPlainVaultChangesNothing) {
  Computer pc;
  auto vault = pc.start();
  ASSERT_TRUE(vault.save(connection("A", "h")));
  auto before = vault.snapshot();
  EXPECT_TRUE(vault.unlock("anything"));
  EXPECT_EQ(vault.snapshot(), before);
  vault.lock();
  EXPECT_EQ(vault.snapshot(), before);
  EXPECT_EQ(vault.remove_encryption().error(), "Unlock the vault first.");
}

TEST(VaultEncryption, RemovingEncryptionWritesThePlainForm) {
  Computer pc;
  auto key = random_bytes(kKeySize);
  write_text(pc.file(), encrypted_file("pw", {connection("A", "h")}, 1, key));
  // With the data key remembered, the vault opens at start and encryption can be removed without
  // asking for the passphrase.
  ASSERT_TRUE(pc.keys.remember(key));
  auto vault = pc.start();
  ASSERT_TRUE(vault.remove_encryption());
  EXPECT_EQ(vault.mode(), VaultMode::Open);
  EXPECT_FALSE(pc.remembered());
  Json file = file_json(pc);
  EXPECT_EQ(file["encryption"], "none");
  EXPECT_FALSE(file.contains("encrypted"));
  EXPECT_EQ(file["connections"][0]["id"], "A");
}

// One row for starting on an encrypted file: what the keyring holds, whether the file was altered,
// and the state expected afterwards.
struct StartCase {
  const char* name;
  std::size_t remembered_size;  // 0: none
  bool tamper;
  const char* state;
};

class EncryptedStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(EncryptedStart, OpensOnlyWithAUsableRememberedKey) {
  Computer pc;
  auto key = random_bytes(kKeySize);
  std::string text = encrypted_file("pw", {connection("A", "h")}, 1, key);
  if (GetParam().tamper) {
    // The searched text is 15 characters long, so +20 lands on the sixth character of the base64
    // value. That lies within the first 16 characters, which encode the 12-byte nonce.
    auto pos = text.find("\"ciphertext\": \"") + 20;
    // Swapping one letter for another keeps the base64 valid and always changes it, so the damage
    // shows up in the tag check and not in decoding.
    text[pos] = text[pos] == 'A' ? 'B' : 'A';
  }
  write_text(pc.file(), text);
  // Only size 32 stores the real data key, through `keys`. The odd sizes below are written
  // straight into the credential store as filler bytes.
  if (GetParam().remembered_size == 32) {
    ASSERT_TRUE(pc.keys.remember(key));
  }
  if (GetParam().remembered_size != 0 && GetParam().remembered_size != 32) {
    ASSERT_TRUE(pc.store.write_bytes("Orvane SSH Vault", "vault-key",
                                     std::vector<std::uint8_t>(GetParam().remembered_size, 1)));
  }
  auto vault = pc.start();
  auto snap = vault.snapshot();
  EXPECT_EQ(snap["state"], GetParam().state);
  EXPECT_EQ(snap["encrypted"], true);
  EXPECT_EQ(snap["error"], nullptr);
  if (std::string(GetParam().state) == "locked") {
    // A stale key is forgotten.
    EXPECT_EQ(pc.store.secret_exists("Orvane SSH Vault", "vault-key"), false);
    // The passphrase still unwraps the data key in the tampered case, because only the ciphertext
    // was altered. So the error speaks of damage and not of a wrong passphrase.
    auto unlocked = vault.unlock("pw");
    if (GetParam().tamper) {
      EXPECT_EQ(unlocked.error(), "The encrypted vault is damaged or was tampered with.");
    } else {
      EXPECT_TRUE(unlocked);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EncryptedStart,
                         ::testing::Values(StartCase{"remembered", 32, false, "unlocked"},
                                           StartCase{"nothing_remembered", 0, false, "locked"},
                                           StartCase{"remembered_31_bytes", 31, false, "locked"},
                                           StartCase{"remembered_33_bytes", 33, false, "locked"},
                                           StartCase{"tampered", 32, true, "locked"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VaultEncryption, UnlockFailures) {
  Computer pc;
  auto key = random_bytes(kKeySize);
  // Zero iterations derive with one.
  write_text(pc.file(), encrypted_file("pw", {connection("A", "h")}, 0, key));
  auto vault = pc.start();
  ASSERT_TRUE(vault.unlock("pw"));

  // A wrapped key shorter than 28 bytes.
  Json doc = file_json(pc);
  // 32 base64 characters decode to 24 bytes, too few for a nonce and a tag. This is told apart
  // from a wrong passphrase.
  doc["encrypted"]["wrappedKey"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";  // 24 bytes
  Computer short_key;
  write_text(short_key.file(), doc.dump());
  auto v2 = short_key.start();
  EXPECT_EQ(v2.unlock("pw").error(), "The encrypted vault is damaged or was tampered with.");

  // A wrapped key that opens to something other than 32 bytes.
  Envelope e;
  // The envelope is built by hand with one iteration, because the wrapped key needs contents that
  // an ordinary write would not produce.
  e.iterations = 1;
  e.salt = {1, 2, 3};
  auto wrapping = derive_key("pw", e.salt, 1);
  // The seal itself is valid and opens with "pw", but it yields 31 bytes. That is reported like a
  // wrong passphrase.
  e.wrapped_key = seal(wrapping.span(), std::vector<std::uint8_t>(31, 4));
  e.ciphertext = seal(key.span(), text::bytes_of("[]"));
  VaultFile f;
  f.encrypted = e;
  f.encryption = "passphrase-v1";
  Computer odd;
  write_text(odd.file(), serialize_vault_file(f));
  auto v3 = odd.start();
  EXPECT_EQ(v3.unlock("pw").error(), "The passphrase is wrong.");

  // A sealed text that is not an array of connections.
  e.wrapped_key = seal(wrapping.span(), key.span());
  // Now both seals open and the text is valid JSON, but it is an object instead of an array. The
  // parse error is passed on and the vault must stay locked, although the passphrase was right.
  e.ciphertext = seal(key.span(), text::bytes_of(R"({"id": "A"})"));
  f.encrypted = e;
  Computer not_list;
  write_text(not_list.file(), serialize_vault_file(f));
  auto v4 = not_list.start();
  EXPECT_EQ(v4.unlock("pw").error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(v4.mode(), VaultMode::Locked);
}

TEST(VaultEncryption, ApplyingAReplacementFile) {
  Computer pc;
  auto key = random_bytes(kKeySize);
  auto vault = pc.start();
  ASSERT_TRUE(vault.save(connection("LOCAL", "h")));
  std::string before = read_text(pc.file());

  // Refused files change nothing.
  EXPECT_TRUE(vault.apply_replacement(text::bytes_of("garbage")).error().starts_with("parse error"));
  // `before` is a well-formed file, but a plain one. A replacement without encryption is refused
  // too, so it cannot take the place of the local connections.
  EXPECT_EQ(vault.apply_replacement(text::bytes_of(before)).error(),
            "The encrypted vault is damaged or was tampered with.");
  EXPECT_EQ(read_text(pc.file()), before);
  EXPECT_EQ(vault.connection_count(), 1u);

  // Without the key: stored byte for byte, locked.
  std::string remote = encrypted_file("pw", {connection("REMOTE", "r")}, 1, key);
  ASSERT_TRUE(vault.apply_replacement(text::bytes_of(remote)));
  EXPECT_EQ(read_text(pc.file()), remote);
  EXPECT_EQ(vault.snapshot()["state"], "locked");
  EXPECT_EQ(vault.snapshot()["encrypted"], true);

  // With the key remembered: unlocked with the downloaded connections.
  ASSERT_TRUE(pc.keys.remember(key));
  // Sealed under the passphrase "other", which this computer was not given. The remembered data
  // key is enough to open it.
  std::string remote2 = encrypted_file("other", {connection("R2", "r"), connection("R3", "r")}, 1, key);
  ASSERT_TRUE(vault.apply_replacement(text::bytes_of(remote2)));
  EXPECT_EQ(vault.snapshot()["state"], "unlocked");
  EXPECT_EQ(vault.connection_count(), 2u);
  EXPECT_EQ(pc.remembered(), key);

  // Held key that does not open the new file: locked and forgotten.
  ASSERT_TRUE(vault.apply_replacement(text::bytes_of(encrypted_file("x", {}, 1, random_bytes(kKeySize)))));
  EXPECT_EQ(vault.mode(), VaultMode::Locked);
  EXPECT_FALSE(pc.remembered());
}

// The vault has not read its file when the replacement arrives. The replacement has to count as
// the first read, or a later load could bring back the old state.
TEST(VaultEncryption, ReplacementMarksTheFileRead) {
  Computer pc;
  auto key = random_bytes(kKeySize);
  write_text(pc.file(), R"({"connections": [{"id": "OLD", "host": "h"}], "encryption": "none", "version": 1})");
  auto vault = pc.start();
  ASSERT_TRUE(pc.keys.remember(key));
  ASSERT_TRUE(vault.apply_replacement(text::bytes_of(encrypted_file("pw", {connection("NEW", "h")}, 1, key))));
  EXPECT_TRUE(vault.loaded());
  EXPECT_EQ(vault.snapshot()["connections"][0]["id"], "NEW");
}

}  // namespace
}  // namespace orvane::vault
