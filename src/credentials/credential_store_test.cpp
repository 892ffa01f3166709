/*
 * Runs CredentialStore and CredentialVaultKeyStore over an in-memory backend, so a test can
 * compare the exact record a call leaves behind, make chosen backend calls fail, or stop one
 * halfway. Values go in through the store and are checked either through it or directly in the
 * backend. Tables of cases cover decoding, size limits, keyring failures and key lengths. The last
 * two tables exercise windows_failure and upper_case_id, which need neither store nor backend.
 */
#include "credentials/credential_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "credentials/memory_backend.hpp"
#include "credentials/vault_key_store.hpp"

namespace orvane::credentials {
namespace {

// Takes ints so that character literals, zeros and values such as 0xFF can stand in one list
// without narrowing errors. Each is cut to its low eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Asks the backend directly, so the store's own decoding cannot hide a wrong encoding. An absent
// record and an empty blob both give an empty vector; a test that must tell them apart needs
// another check.
std::vector<std::uint8_t> stored(const MemoryBackend& backend, const std::string& target) {
  auto blob = backend.blob(target);
  if (!blob) return {};
  return {blob->span().begin(), blob->span().end()};
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

class CredentialStoreTest : public ::testing::Test {
 protected:
  // Declared before the store, which is constructed from it. Each test gets a fresh fixture, so no
  // records, failures or call counts carry over from one test to the next.
  MemoryBackend backend;
  CredentialStore store{backend};
};

TEST_F(CredentialStoreTest, TextIsStoredAsUtf16LeUnderTargetAccountDotService) {
  ASSERT_TRUE(store.write_text("Orvane SSH", "ABC123", "hi"));
  // The target is the account, a dot, then the service. Each ASCII character becomes its code
  // followed by a zero byte, low byte first.
  EXPECT_EQ(stored(backend, "ABC123.Orvane SSH"), bytes({'h', 0, 'i', 0}));
  EXPECT_EQ(backend.user("ABC123.Orvane SSH"), "ABC123");

  // Outside the BMP: one surrogate pair; U+00E9 is one unit.
  ASSERT_TRUE(store.write_text("s", "a", "\xC3\xA9\xF0\x9F\x94\x91"));
  // U+1F511 less 0x10000 is 0xF511. Its top ten bits are 0x3D, giving 0xD83D, and its low ten are
  // 0x111, giving 0xDD11. Low byte first, that is 3D D8 11 DD.
  EXPECT_EQ(stored(backend, "a.s"), bytes({0xE9, 0x00, 0x3D, 0xD8, 0x11, 0xDD}));
  auto back = store.lookup_text("s", "a");
  // The result has two layers: the outer one says whether the lookup succeeded, the inner one
  // whether there was an entry. Both must hold before the double dereference below.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->view(), "\xC3\xA9\xF0\x9F\x94\x91");
}

TEST_F(CredentialStoreTest, BytesAreStoredAsTheyAre) {
  // The zeros at both ends would go missing if the value were ever handled as a C string.
  auto raw = bytes({0, 1, 0xFF, 0});
  ASSERT_TRUE(store.write_bytes("Orvane SSH Vault", "vault-key", raw));
  EXPECT_EQ(stored(backend, "vault-key.Orvane SSH Vault"), raw);
  auto back = store.lookup_bytes("Orvane SSH Vault", "vault-key");
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(std::vector<std::uint8_t>((*back)->span().begin(), (*back)->span().end()), raw);
}

// One raw blob and what reading it as text should give; the text is compared only when the blob is
// readable.
struct ReadCase {
  const char* name;
  std::vector<std::uint8_t> blob;
  bool readable;
  std::string text;
};

class TextReads : public CredentialStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TextReads, OnlyWellFormedUtf16IsText) {
  const auto& c = GetParam();
  // Written as bytes because write_text encodes its input, so it could not plant a malformed blob.
  ASSERT_TRUE(store.write_bytes("s", "a", c.blob));
  auto text = store.lookup_text("s", "a");
  // An undecodable blob is an error in the outer layer, not an empty inner value, which would mean
  // that there is no entry.
  ASSERT_EQ(text.has_value(), c.readable);
  if (c.readable) {
    ASSERT_TRUE(*text);
    EXPECT_EQ((*text)->view(), c.text);
  } else {
    EXPECT_EQ(text.error(), bad_encoding());
    EXPECT_EQ(text.error().text, "Data is not UTF-8 encoded");
  }
  // Presence does not depend on the content.
  EXPECT_EQ(store.secret_exists("s", "a"), true);
}

// Three bytes do not divide into two-byte units. 3D D8 is the high half 0xD83D with nothing after
// it, and 11 DD is the low half 0xDD11 with no high half before it; swapping the two does not make
// a pair. An empty blob is a present, empty text. The embedded zero needs the length given to
// std::string, which would otherwise stop at it.
INSTANTIATE_TEST_SUITE_P(
    Blobs, TextReads,
    ::testing::Values(ReadCase{"empty", {}, true, ""}, ReadCase{"ascii", bytes({'o', 0, 'k', 0}), true, "ok"},
                      ReadCase{"odd_length", bytes({'a', 0, 'b'}), false, ""},
                      ReadCase{"lone_high_surrogate", bytes({0x3D, 0xD8}), false, ""},
                      ReadCase{"lone_low_surrogate", bytes({0x11, 0xDD, 'a', 0}), false, ""},
                      ReadCase{"swapped_pair", bytes({0x11, 0xDD, 0x3D, 0xD8}), false, ""},
                      ReadCase{"embedded_zero", bytes({'a', 0, 0, 0, 'b', 0}), true, std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// One write and the error text it should end in. The table is ordered by the limit each row
// probes, mostly as a pair just at and just over it.
struct LimitCase {
  const char* name;
  std::string service;
  std::string account;
  std::string text;                // written as text unless `raw` is set
  std::optional<std::size_t> raw;  // a byte value of this size instead
  std::string error;               // empty: accepted
};

class Limits : public CredentialStoreTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, AreCheckedInOrderBeforeTheBackend) {
  const auto& c = GetParam();
  // A set raw size selects write_bytes with that many bytes and leaves the text unused.
  Outcome<void> result = c.raw ? store.write_bytes(c.service, c.account, std::vector<std::uint8_t>(*c.raw, 7))
                               : store.write_text(c.service, c.account, c.text);
  if (c.error.empty()) {
    EXPECT_TRUE(result) << result.error().text;
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, c.error);
  EXPECT_EQ(result.error().kind, FailureKind::TooLong);
  // The fixture's backend has seen no other call, so zero shows that the value was refused before
  // any request reached it.
  EXPECT_EQ(backend.calls(), 0);
}

// The whole messages are spelled out, so a change in wording or in a limit fails the tests. The
// 2560 for text counts encoded bytes, which 1280 UTF-16 units fill.
const std::string kUserLimit = "Attribute 'user' is longer than platform limit of 513 chars";
const std::string kTargetLimit = "Attribute 'target' is longer than platform limit of 32767 chars";
const std::string kTextLimit = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
const std::string kBytesLimit = "Attribute 'secret' is longer than platform limit of 2560 chars";

// The target includes the account and the dot: 32765 + 1 + 1 is 32767 and passes, one more fails.
// Where two limits are broken at once the row fixes which is reported: account first, then target,
// then value. A surrogate pair takes four bytes, so 640 pairs fill the 2560 bytes and 641 need
// 2564.
INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    ::testing::Values(
        LimitCase{"account_513", "s", std::string(513, 'a'), "x", {}, ""},
        LimitCase{"account_514", "s", std::string(514, 'a'), "x", {}, kUserLimit},
        // Two-byte characters: 257 of them are 514 UTF-8 bytes.
        LimitCase{"account_counted_in_bytes", "s", repeat("\xC3\xA9", 257), "x", {}, kUserLimit},
        LimitCase{"target_32767", std::string(32767 - 2, 's'), "a", "x", {}, ""},
        LimitCase{"target_32768", std::string(32768 - 2, 's'), "a", "x", {}, kTargetLimit},
        LimitCase{"user_before_target", std::string(40000, 's'), std::string(600, 'a'), "x", {}, kUserLimit},
        LimitCase{"names_before_value", std::string(40000, 's'), "a", std::string(5000, 'x'), {}, kTargetLimit},
        LimitCase{"text_1280_units", "s", "a", std::string(1280, 'x'), {}, ""},
        LimitCase{"text_1281_units", "s", "a", std::string(1281, 'x'), {}, kTextLimit},
        LimitCase{"text_640_pairs", "s", "a", repeat("\xF0\x9F\x94\x91", 640), {}, ""},
        LimitCase{"text_641_pairs", "s", "a", repeat("\xF0\x9F\x94\x91", 641), {}, kTextLimit},
        LimitCase{"bytes_2560", "s", "a", "", 2560, ""}, LimitCase{"bytes_2561", "s", "a", "", 2561, kBytesLimit}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CredentialStoreTest, StoreSecretWritesOrDeletes) {
  // Deleting what is not there succeeds and changes nothing.
  EXPECT_TRUE(store.store_secret("Orvane SSH", "ID", ""));
  EXPECT_EQ(backend.size(), 0u);

  // Only the empty string means delete. Blanks around a secret belong to it and must come back
  // untouched.
  ASSERT_TRUE(store.store_secret("Orvane SSH", "ID", " pw "));
  EXPECT_EQ((*store.lookup_text("Orvane SSH", "ID"))->view(), " pw ");
  ASSERT_TRUE(store.store_secret("Orvane SSH", "ID", ""));
  EXPECT_EQ(store.secret_exists("Orvane SSH", "ID"), false);
  auto cleared = store.lookup_text("Orvane SSH", "ID");
  // After a clear the lookup still succeeds; it is the inner value that is empty.
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(*cleared);
  // A name too long to store anything under holds nothing to delete.
  EXPECT_TRUE(store.store_secret("s", std::string(600, 'a'), ""));
}

TEST_F(CredentialStoreTest, StoreSecretFailureTexts) {
  // Errors of store_secret are plain strings meant for display. An account that is too long gives
  // a general message without the limit, while a value that is too long gets a prefix and the
  // limit text.
  EXPECT_EQ(store.store_secret("s", std::string(600, 'a'), "pw").error(), "Your keyring is not available.");
  EXPECT_EQ(store.store_secret("s", "a", std::string(1281, 'x')).error(),
            "Couldn't save to your keyring: " + kTextLimit);

  // Applies to every kind of backend call until it is replaced, unlike fail_on, which picks one
  // kind.
  backend.fail_with(no_storage_access("bus gone"));
  EXPECT_EQ(store.store_secret("s", "a", "pw").error(),
            "Couldn't save to your keyring: Couldn't access platform secure storage: bus gone");
}

TEST_F(CredentialStoreTest, EraseSaysWhetherThereWasAnEntry) {
  // Having nothing to erase is a successful answer of false, so callers can tell it from a keyring
  // failure.
  EXPECT_EQ(store.erase("s", "a"), false);
  ASSERT_TRUE(store.write_text("s", "a", "pw"));
  EXPECT_EQ(store.erase("s", "a"), true);
  EXPECT_EQ(no_entry().text, "No matching entry found in secure storage");
}

// A keyring that cannot be asked is never taken for one that holds nothing: a delete that
// failed leaves the old secret in use, and an unanswered read says nothing about presence.
struct KeyringFailureCase {
  const char* name;
  // The one kind of backend call that fails; the other kinds keep working.
  MemoryBackend::Call failing;
  std::function<std::optional<std::string>(CredentialStore&)> call;  // the error text, if any
  std::string error;
};

class KeyringFailures : public CredentialStoreTest, public ::testing::WithParamInterface<KeyringFailureCase> {};

TEST_P(KeyringFailures, AreErrorsNotAbsence) {
  // Planted while the backend still works, so there is an old secret that the failing call could
  // wrongly lose.
  ASSERT_TRUE(store.write_text("Orvane SSH", "ID", "old"));
  backend.fail_on(GetParam().failing, no_storage_access("the Secret Service did not answer in time"));
  EXPECT_EQ(GetParam().call(store), GetParam().error);
  // The failure has to be lifted before the lookup, which would otherwise fail itself in the cases
  // that break Read. The old secret must still be there.
  backend.fail_on(GetParam().failing, std::nullopt);
  EXPECT_EQ((*store.lookup_text("Orvane SSH", "ID"))->view(), "old");
}

// Some calls report a plain string and others a Failure with a text. The choice is made at compile
// time, and because this is a template the branch that does not fit the error type is never
// compiled. Success gives nullopt, which matches none of the expected texts.
std::optional<std::string> error_of(const auto& result) {
  if (result) return std::nullopt;
  if constexpr (std::is_same_v<std::decay_t<decltype(result.error())>, std::string>)
    return result.error();
  else
    return result.error().text;
}

// What no_storage_access makes of the detail passed to fail_on in the test above; the two must
// stay in step.
const std::string kTimedOut = "Couldn't access platform secure storage: the Secret Service did not answer in time";

// store_secret and secret_exists put their own sentence before the backend's text. lookup_text and
// the vault key store pass that text on unchanged, so their rows expect it alone.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyringFailures,
    ::testing::Values(
        KeyringFailureCase{"clearing_a_secret", MemoryBackend::Call::Remove,
                           [](CredentialStore& s) { return error_of(s.store_secret("Orvane SSH", "ID", "")); },
                           "Couldn't delete from your keyring: " + kTimedOut},
        KeyringFailureCase{"asking_whether_one_exists", MemoryBackend::Call::Read,
                           [](CredentialStore& s) { return error_of(s.secret_exists("Orvane SSH", "ID")); },
                           "Couldn't read from your keyring: " + kTimedOut},
        KeyringFailureCase{"reading_the_text", MemoryBackend::Call::Read,
                           [](CredentialStore& s) { return error_of(s.lookup_text("Orvane SSH", "ID")); }, kTimedOut},
        KeyringFailureCase{"recalling_the_vault_key", MemoryBackend::Call::Read,
                           [](CredentialStore& s) { return error_of(CredentialVaultKeyStore(s).recall()); }, kTimedOut},
        KeyringFailureCase{"forgetting_the_vault_key", MemoryBackend::Call::Remove,
                           [](CredentialStore& s) { return error_of(CredentialVaultKeyStore(s).forget()); },
                           kTimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls for one entry never overlap: a clear that arrives while a set still waits for the
// keyring runs after it, so the secret ends cleared.
TEST_F(CredentialStoreTest, ACallForAnEntryWaitsForTheOneBefore) {
  // Stops the set inside the backend, after it has taken the lock for its entry.
  backend.hold(MemoryBackend::Call::Write);
  std::thread set([&] { EXPECT_TRUE(store.store_secret("Orvane SSH", "ID", "pw")); });
  // Without this wait the clear could start first, and the test would prove nothing about the
  // order.
  backend.wait_until_held();
  std::atomic<bool> cleared = false;
  std::thread clear([&] {
    EXPECT_TRUE(store.store_secret("Orvane SSH", "ID", ""));
    cleared = true;
  });
  // Unsynchronised, the clear would finish (finding nothing) while the set is held; give it the
  // chance to before letting the set go.
  for (int i = 0; i < 50 && !cleared; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // An EXPECT and not an ASSERT: returning here would destroy threads that are still joinable,
  // which ends the process.
  EXPECT_FALSE(cleared);
  backend.release();
  set.join();
  clear.join();
  EXPECT_EQ(store.secret_exists("Orvane SSH", "ID"), false);
  // Another entry is not held up by a slow one.
  backend.hold(MemoryBackend::Call::Write);
  std::thread slow([&] { EXPECT_TRUE(store.write_text("Orvane SSH", "SLOW", "x")); });
  backend.wait_until_held();
  // Asked while the slow write is still held. With one lock for all entries this call would never
  // return, because the release comes after it.
  EXPECT_EQ(store.secret_exists("Orvane SSH", "OTHER"), false);
  backend.release();
  slow.join();
}

class KeyLengths : public CredentialStoreTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KeyLengths, OnlyThirtyTwoBytesAreAKey) {
  CredentialVaultKeyStore keys(store);
  // Written through the store directly, so that lengths other than that of a key can be planted.
  ASSERT_TRUE(store.write_bytes(kVaultKeyService, kVaultKeyAccount, std::vector<std::uint8_t>(GetParam(), 9)));
  auto key = keys.recall();
  // A value of the wrong length counts as no key, not as an error: 31 and 33 bytes give a
  // successful, empty answer.
  ASSERT_TRUE(key);
  EXPECT_EQ(key->has_value(), GetParam() == 32);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeyLengths, ::testing::Values(0u, 31u, 32u, 33u));

TEST_F(CredentialStoreTest, VaultKeyStoreReportsFailures) {
  CredentialVaultKeyStore keys(store);
  SecretBytes key(std::vector<std::uint8_t>(32, 5));
  ASSERT_TRUE(keys.remember(key));
  EXPECT_EQ(keys.recall(), key);
  EXPECT_EQ(stored(backend, "vault-key.Orvane SSH Vault").size(), 32u);
  ASSERT_TRUE(keys.forget());
  // Checks both layers in one expression: the call succeeded and there was no key.
  EXPECT_TRUE([&] {
    auto r = keys.recall();
    return r && !*r;
  }());                        // answered: nothing
  EXPECT_TRUE(keys.forget());  // nothing there: still fine

  backend.fail_with(platform_failure("x"));
  // Compares the whole failure, kind and text, so the key store must hand on what the backend
  // reported without rewording it.
  EXPECT_EQ(keys.remember(key).error(), platform_failure("x"));
  EXPECT_EQ(keys.recall().error(), platform_failure("x"));
}

struct CodeCase {
  std::uint32_t code;
  FailureKind kind;
  std::string text;
};

// Needs no fixture, and the codes are plain numbers, so the mapping can be tested without the
// Windows headers.
class WindowsCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(WindowsCodes, MapToKindsAndTexts) {
  auto failure = windows_failure(GetParam().code);
  EXPECT_EQ(failure.kind, GetParam().kind);
  EXPECT_EQ(failure.text, GetParam().text);
}

// A missing entry and a missing logon session have kinds of their own; the other codes here are
// platform failures. Code 5 shows the fallback for a code without a name in the mapping: the
// number itself is printed.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsCodes,
    ::testing::Values(
        CodeCase{1168, FailureKind::NoEntry, "No matching entry found in secure storage"},
        CodeCase{1312, FailureKind::NoStorageAccess,
                 "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
        CodeCase{2202, FailureKind::PlatformFailure, "Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
        CodeCase{1004, FailureKind::PlatformFailure, "Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
        CodeCase{87, FailureKind::PlatformFailure, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
        CodeCase{5, FailureKind::PlatformFailure, "Platform secure storage failure: Windows error code 5"}));

struct CaseMapping {
  const char* name;
  std::string in;
  std::string out;
};

class UpperCaseIds : public ::testing::TestWithParam<CaseMapping> {};

// The result may be longer than the input, so the mapping cannot work character by character in
// place.
TEST_P(UpperCaseIds, UseFullUnicodeMapping) { EXPECT_EQ(upper_case_id(GetParam().in), GetParam().out); }

// Sharp s becomes SS, so six characters turn into seven, and the one-character fi ligature becomes
// two letters. That literal is split because the e after \x9F would be read as another hex digit.
// A plain i gives a plain I, whatever a Turkish locale would do.
INSTANTIATE_TEST_SUITE_P(Table, UpperCaseIds,
                         ::testing::Values(CaseMapping{"uuid", "3f2a9c1e-0b7d-4e5f-a1b2-c3d4e5f60718",
                                                       "3F2A9C1E-0B7D-4E5F-A1B2-C3D4E5F60718"},
                                           CaseMapping{"empty", "", ""},
                                           CaseMapping{"sharp_s_grows",
                                                       "stra\xC3\x9F"
                                                       "e",
                                                       "STRASSE"},
                                           CaseMapping{"ligature", "\xEF\xAC\x81x", "FIX"},
                                           CaseMapping{"dotless_rule_not_applied", "istanbul", "ISTANBUL"},
                                           CaseMapping{"greek", "\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::credentials
