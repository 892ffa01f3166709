// Runs against a real Secret Service daemon (scripts/with-secret-service.sh).
#include "credentials/secret_service_backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "credentials/credential_store.hpp"
#include "credentials/stopped_secret_service.hpp"
#include "credentials/vault_key_store.hpp"

namespace orvane::credentials {
namespace {

// `store` is built from `*backend`, and members are initialised in declaration order, so `backend`
// must stay first.
class SecretServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<Backend> backend = make_secret_service_backend();
  CredentialStore store{*backend};
};

TEST_F(SecretServiceTest, TextRoundTripAndDelete) {
  // Mixes one-, two- and four-byte UTF-8 sequences and ends in a space, so trimming or a wrong
  // surrogate pair would show.
  const std::string secret = "p\xC3\xA4ss w\xF0\x9F\x94\x91rd ";
  ASSERT_TRUE(store.store_secret(kSshService, "C0FFEE", secret));
  EXPECT_EQ(store.secret_exists(kSshService, "C0FFEE"), true);
  EXPECT_EQ((*store.lookup_text(kSshService, "C0FFEE"))->view(), secret);
  // The item holds exactly the UTF-16LE blob.
  auto blob = store.lookup_bytes(kSshService, "C0FFEE");
  ASSERT_TRUE(blob && *blob);
  EXPECT_EQ((*blob)->size(), 2u * 11u);  // ten characters, one of them a surrogate pair
  EXPECT_EQ((*blob)->span()[0], 'p');
  EXPECT_EQ((*blob)->span()[1], 0);

  EXPECT_EQ(store.erase(kSshService, "C0FFEE"), true);
  EXPECT_EQ(store.secret_exists(kSshService, "C0FFEE"), false);
  EXPECT_EQ(store.erase(kSshService, "C0FFEE"), false);
  // Storing empty text leaves no item behind: the lookup succeeds and holds nothing. Contrast
  // `write_bytes` with no bytes in the next test, which does create an item.
  EXPECT_TRUE(store.store_secret(kSshService, "C0FFEE", ""));
  auto gone = store.lookup_bytes(kSshService, "C0FFEE");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

TEST_F(SecretServiceTest, BinaryValuesKeepZeroBytesAndOddLengths) {
  std::vector<std::uint8_t> key(32);
  // Products wrap to one byte: i = 7 gives 259, stored as 3. The leading zero would empty the key
  // if it were handled as a C string.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37);  // key[0] == 0
  CredentialVaultKeyStore keys(store);
  ASSERT_TRUE(keys.remember(SecretBytes(key)));
  auto loaded = keys.recall();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(std::vector<std::uint8_t>((*loaded)->span().begin(), (*loaded)->span().end()), key);

  // Three bytes cannot be UTF-16, so reading them as text fails, while the existence check does
  // not depend on the encoding.
  ASSERT_TRUE(store.write_bytes("s", "odd", std::vector<std::uint8_t>{'a', 0, 'b'}));
  EXPECT_EQ(store.lookup_text("s", "odd").error().kind, FailureKind::BadEncoding);
  EXPECT_EQ(store.secret_exists("s", "odd"), true);

  ASSERT_TRUE(store.write_bytes("s", "empty", {}));
  EXPECT_EQ(store.secret_exists("s", "empty"), true);
  EXPECT_EQ((*store.lookup_text("s", "empty"))->view(), "");

  ASSERT_TRUE(keys.forget());
  EXPECT_TRUE([&] {
    auto r = keys.recall();
    return r && !*r;
  }());  // answered: nothing
}

// The entries overlap in service or in account, so matching on one attribute alone would mix them
// up. The fourth write must change the first entry and leave the other two as they were.
TEST_F(SecretServiceTest, EntriesAreSeparatedByServiceAndAccount) {
  ASSERT_TRUE(store.write_text("Orvane AI", "openai", "k1"));
  ASSERT_TRUE(store.write_text("Orvane AI", "other", "k2"));
  ASSERT_TRUE(store.write_text("Orvane Cloud", "openai", "k3"));
  ASSERT_TRUE(store.write_text("Orvane AI", "openai", "k4"));  // replaces
  EXPECT_EQ((*store.lookup_text("Orvane AI", "openai"))->view(), "k4");
  EXPECT_EQ((*store.lookup_text("Orvane AI", "other"))->view(), "k2");
  EXPECT_EQ((*store.lookup_text("Orvane Cloud", "openai"))->view(), "k3");
}

TEST_F(SecretServiceTest, WorksFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread has its own account, so a value read back must be the one it has just written,
    // whatever the others do. Four threads with five rounds give the 20 expected below.
    threads.emplace_back([&, t] {
      std::string account = "T" + std::to_string(t);
      for (int i = 0; i < 5; ++i) {
        std::string value = account + "-" + std::to_string(i);
        if (store.write_text("Orvane SSH", account, value) &&
            (*store.lookup_text("Orvane SSH", account))->view() == value)
          ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 20);
}

// A daemon that stops answering is an error within the time limit, never "nothing stored".
TEST_F(SecretServiceTest, StoppedDaemonIsAnErrorNotAbsence) {
  // Written while the daemon still answers, so an empty result later on would be wrong.
  ASSERT_TRUE(store.write_text(kSshService, "STOPPED", "pw"));
  // The short limit keeps the test quick.
  auto impatient = make_secret_service_backend(std::chrono::milliseconds(300));
  CredentialStore quick(*impatient);
  {
    // Its destructor resumes the daemon at the end of this block, also when an ASSERT returns
    // early.
    testing::StoppedSecretService stopped;
    auto read = quick.lookup_bytes(kSshService, "STOPPED");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, FailureKind::NoStorageAccess);
    EXPECT_EQ(read.error().text, "Couldn't access platform secure storage: the Secret Service did not answer in time");
    // The same must hold one layer up: an unanswered `recall` is a failure, not a missing key.
    auto key = CredentialVaultKeyStore(quick).recall();
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, FailureKind::NoStorageAccess);
  }
  // After the daemon resumes, the same backend works again, and the earlier time-outs have not
  // cost the item.
  EXPECT_EQ(quick.secret_exists(kSshService, "STOPPED"), true);
  EXPECT_EQ(quick.erase(kSshService, "STOPPED"), true);
}

}  // namespace
}  // namespace orvane::credentials
