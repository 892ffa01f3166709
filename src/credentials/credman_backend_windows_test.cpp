// The credential store on the real Credential Manager: the record each entry is written as, exact
// round trips of text and binary values, absence, the limits and the vault key store.
#include <gtest/gtest.h>

#include <windows.h>
// windows.h first: wincred.h needs its types.
#include <wincred.h>

#include <memory>
#include <string>
#include <vector>

#include "credentials/credential_store.hpp"
#include "credentials/credman_backend.hpp"
#include "credentials/vault_key_store.hpp"
#include "lib/testing/windows_test_support.hpp"

namespace orvane::credentials {
namespace {

// Entries of these tests live under a service name of their own, removed after each test.
constexpr std::string_view kService = "Orvane Test";

using Exists = std::expected<bool, std::string>;

// The names of these tests are ASCII.
std::wstring ascii_wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }

// Two overloads, so that expected strings and secrets read back can be compared as the same type.
std::vector<std::uint8_t> to_bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<std::uint8_t> to_bytes(const SecretBytes& s) { return {s.span().begin(), s.span().end()}; }

// Works on the real credential set of the user running the tests, so what a test writes outlives
// the process unless TearDown removes it.
class CredentialManager : public ::testing::Test {
 protected:
  void TearDown() override {
    // Results are ignored because a test may have deleted its entry already or never written it.
    // The vault key has one fixed name, so it is erased after every test, used or not.
    for (const auto& account : used_) (void)store_.erase(kService, account);
    (void)store_.erase(kVaultKeyService, kVaultKeyAccount);
  }
  // Notes the name before anything is written, so an entry is cleaned up even when the test stops
  // early at a failed assertion. It returns the name for use within the call.
  std::string account(std::string name) {
    used_.push_back(name);
    return name;
  }

  // Must come before store_, which is built from it and is destroyed first.
  std::unique_ptr<Backend> backend_ = make_credential_manager_backend();
  CredentialStore store_{*backend_};
  std::vector<std::string> used_;
};

TEST_F(CredentialManager, WritesTheGenericRecordUnderAccountDotService) {
  ASSERT_TRUE(store_.write_text(kService, account("ABC123"), "hi"));
  PCREDENTIALW record = nullptr;
  // Read with the system call itself, so the check does not depend on the store agreeing with its
  // own format.
  ASSERT_TRUE(::CredReadW(L"ABC123.Orvane Test", CRED_TYPE_GENERIC, 0, &record)) << ::GetLastError();
  // Frees the record on every way out. The strings and the blob below point into that same
  // allocation and are valid only as long as it is.
  std::unique_ptr<CREDENTIALW, decltype(&::CredFree)> owned(record, &::CredFree);
  EXPECT_EQ(record->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(std::wstring(record->UserName), L"ABC123");
  EXPECT_EQ(record->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(record->AttributeCount, 0u);
  EXPECT_EQ(std::wstring(record->Comment), ascii_wide(kEntryComment));
  // A two-character ASCII secret: each character code followed by a zero byte.
  EXPECT_EQ(std::vector<std::uint8_t>(record->CredentialBlob, record->CredentialBlob + record->CredentialBlobSize),
            (std::vector<std::uint8_t>{'h', 0, 'i', 0}));
}

// The bytes are kept in a std::string, which carries its length and so can hold zeros.
struct BlobCase {
  const char* name;
  std::string bytes;
};

class BinaryValues : public CredentialManager, public ::testing::WithParamInterface<BlobCase> {};

TEST_P(BinaryValues, ComeBackExactly) {
  // The case name is part of the account, giving each case an entry of its own, such as
  // "bin-zeros".
  const auto who = account(std::string("bin-") + GetParam().name);
  const auto raw = to_bytes(GetParam().bytes);
  ASSERT_TRUE(store_.write_bytes(kService, who, raw));
  auto back = store_.lookup_bytes(kService, who);
  ASSERT_TRUE(back) << back.error().text;
  // Matters most for the empty case: an entry with no bytes must come back as present and empty,
  // not as absent.
  ASSERT_TRUE(*back);
  EXPECT_EQ(to_bytes(**back), raw);
}

INSTANTIATE_TEST_SUITE_P(Blobs, BinaryValues,
                         ::testing::Values(BlobCase{"empty", ""}, BlobCase{"zeros", std::string(32, '\0')},
                                           BlobCase{"all_byte_values",
                                                    [] {
                                                      std::string s;
                                                      // The counter is an int because an eight-bit one
                                                      // would wrap before reaching 256 and never end the
                                                      // loop.
                                                      for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
                                                      return s;
                                                    }()},
                                           BlobCase{"at_the_limit", std::string(kMaxBlobBytes, '\x5a')}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  std::string text;
};

class TextValues : public CredentialManager, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextValues, ComeBackExactly) {
  const auto who = account(std::string("text-") + GetParam().name);
  ASSERT_TRUE(store_.write_text(kService, who, GetParam().text));
  auto back = store_.lookup_text(kService, who);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->view(), GetParam().text);
}

// Blanks at the ends must not be trimmed. The non-ASCII text mixes a character of one UTF-16 unit
// with one that needs a surrogate pair, and the last case fills the allowed number of units.
INSTANTIATE_TEST_SUITE_P(Texts, TextValues,
                         ::testing::Values(TextCase{"empty", ""}, TextCase{"spaces_kept", "  pass word  "},
                                           TextCase{"non_ascii", "p\xC3\xA4ss \xF0\x9F\x94\x91"},
                                           TextCase{"at_the_limit", std::string(kMaxTextUnits, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each call succeeds and reports absence in its value, so the ASSERT checks the call and the
// EXPECT the answer.
TEST_F(CredentialManager, MissingEntriesAreAbsenceNotFailure) {
  const auto who = account("never-written");
  auto bytes = store_.lookup_bytes(kService, who);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(*bytes);
  auto erased = store_.erase(kService, who);
  ASSERT_TRUE(erased);
  EXPECT_FALSE(*erased);
  EXPECT_EQ(store_.secret_exists(kService, who), Exists(false));
}

TEST_F(CredentialManager, AnOddBlobIsNotTextButIsASecret) {
  const auto who = account("odd");
  // Three bytes cannot be split into two-byte units, so no text can be read from them.
  ASSERT_TRUE(store_.write_bytes(kService, who, to_bytes("abc")));
  auto text = store_.lookup_text(kService, who);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, FailureKind::BadEncoding);
  // Existence is answered without decoding, so an unreadable value still counts as a secret.
  EXPECT_EQ(store_.secret_exists(kService, who), Exists(true));
}

TEST_F(CredentialManager, DeletingRemovesTheEntry) {
  const auto who = account("deleted");
  // write_text stores an empty text as an entry. That differs from store_secret, where an empty
  // secret deletes.
  ASSERT_TRUE(store_.write_text(kService, who, ""));
  EXPECT_EQ(store_.secret_exists(kService, who), Exists(true));
  auto erased = store_.erase(kService, who);
  ASSERT_TRUE(erased);
  EXPECT_TRUE(*erased);
  EXPECT_EQ(store_.secret_exists(kService, who), Exists(false));
}

struct LimitCase {
  const char* name;
  // For a byte value this is the number of bytes. For text each unit is one x, which takes two
  // bytes once encoded.
  std::size_t units;  // of the text written
  bool as_bytes;
  std::string error;  // empty: stored
};

class ValueLimits : public CredentialManager, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ValueLimits, AreCheckedBeforeTheSystemIsAsked) {
  const auto who = account(std::string("limit-") + GetParam().name);
  auto result = GetParam().as_bytes ? store_.write_bytes(kService, who, std::vector<std::uint8_t>(GetParam().units, 1))
                                    : store_.write_text(kService, who, std::string(GetParam().units, 'x'));
  if (GetParam().error.empty()) {
    EXPECT_TRUE(result);
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, FailureKind::TooLong);
  EXPECT_EQ(result.error().text, GetParam().error);
  // Asks the system afterwards: a refused value must leave no entry behind, not even a shortened
  // one.
  EXPECT_EQ(store_.secret_exists(kService, who), Exists(false));
}

// 1280 units make exactly 2560 bytes and 1281 make 2562, so text and bytes meet the same limit
// from different counts.
INSTANTIATE_TEST_SUITE_P(
    Limits, ValueLimits,
    ::testing::Values(LimitCase{"text_1280", 1280, false, ""},
                      LimitCase{"text_1281", 1281, false,
                                "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars"},
                      LimitCase{"bytes_2560", 2560, true, ""},
                      LimitCase{"bytes_2561", 2561, true,
                                "Attribute 'secret' is longer than platform limit of 2560 chars"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the system itself does with a blob over the limit, asked directly.
TEST_F(CredentialManager, TheSystemRefusesAnOversizedBlob) {
  // Wine accepts such a blob, so the refusal can only be observed on Windows itself.
  if (windows::testing::under_wine()) GTEST_SKIP() << "Wine's CredWriteW stores blobs over 2560 bytes";
  // One byte over the limit, and written without the store, which would refuse it before the
  // system was asked.
  std::vector<std::uint8_t> blob(kMaxBlobBytes + 1, 1);
  // This name is not registered for TearDown, so the delete at the end removes the record in case
  // the write went through.
  std::wstring target = L"oversized.Orvane Test";
  CREDENTIALW record{};
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = target.data();
  record.CredentialBlobSize = static_cast<DWORD>(blob.size());
  record.CredentialBlob = blob.data();
  record.Persist = CRED_PERSIST_ENTERPRISE;
  EXPECT_FALSE(::CredWriteW(&record, 0));
  ::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
}

class VaultKeys : public CredentialManager, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(VaultKeys, OnlyThirtyTwoBytesAreAKey) {
  CredentialVaultKeyStore keys(store_);
  std::vector<std::uint8_t> stored(GetParam());
  // For up to 33 bytes the largest product is 224, so no value wraps and all bytes differ. A
  // shifted or shortened key would therefore show.
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(store_.write_bytes(kVaultKeyService, kVaultKeyAccount, stored));
  auto key = keys.recall();
  ASSERT_TRUE(key);
  if (GetParam() == 32) {
    ASSERT_TRUE(*key);
    EXPECT_EQ(to_bytes(**key), stored);
  } else {
    EXPECT_FALSE(*key);
  }
  // Forgetting goes by the entry and not by its length, so it also removes a value that recall
  // would not accept as a key.
  ASSERT_TRUE(keys.forget());
  auto gone = keys.recall();
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VaultKeys, ::testing::Values(31u, 32u, 33u));

TEST_F(CredentialManager, TheVaultKeyStoreRemembersAndForgets) {
  CredentialVaultKeyStore keys(store_);
  SecretBytes key(std::vector<std::uint8_t>(32, 0xA5));
  ASSERT_TRUE(keys.remember(key));
  auto back = keys.recall();
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(to_bytes(**back), to_bytes(key));
  ASSERT_TRUE(keys.forget());
  ASSERT_TRUE(keys.forget());  // nothing left: still fine
}

TEST_F(CredentialManager, ConnectionIdsAreUpperCasedForTheirEntries) {
  const auto id = std::string("3f2a9c1e-0b7d-4e5f-a1b2-c3d4e5f60718");
  const auto upper = upper_case_id(id);
  // The entry lives under the upper-cased name, so that is the one TearDown has to erase.
  used_.push_back(upper);
  ASSERT_TRUE(store_.store_secret(kService, upper, "pw"));
  PCREDENTIALW record = nullptr;
  ASSERT_TRUE(::CredReadW(ascii_wide(upper + ".Orvane Test").c_str(), CRED_TYPE_GENERIC, 0, &record));
  // The user name in the record shows the case the entry was really written with.
  EXPECT_EQ(std::wstring(record->UserName), L"3F2A9C1E-0B7D-4E5F-A1B2-C3D4E5F60718");
  ::CredFree(record);
}

}  // namespace
}  // namespace orvane::credentials
