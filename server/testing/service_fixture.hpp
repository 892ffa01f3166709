#pragma once
// Test support: the whole service running in this process on 127.0.0.1 (any free port) over
// SQLite in a temporary folder or over the private PostgreSQL cluster, with a loopback identity
// provider and a clock the test moves.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "cloud_service.hpp"
#include "http_edge.hpp"
#include "store.hpp"
#include "testing/fake_provider.hpp"
#include "testing/test_keys.hpp"

namespace orvane::cloud::testing {

// Polls `done` every few milliseconds for at most five seconds (for a server thread to start).
void wait_until(const std::function<bool()>& done);

enum class StoreKind { Sqlite, Postgres };
std::string store_name(const ::testing::TestParamInfo<StoreKind>& info);
void PrintTo(StoreKind kind, std::ostream* out);

inline constexpr const char* kGoogleClient = "1234-test.apps.example";
inline constexpr const char* kAppleClient = "app.orvane.test";
inline constexpr std::size_t kTestMaxVault = 256 * 1024;

// Counts the writes that reach the store, so a test can tell that a refused request stored nothing.
class CountingStore final : public CloudStore {
 public:
  explicit CountingStore(std::unique_ptr<CloudStore> inner) : inner_(std::move(inner)) {}
  int writes() const { return writes_; }

  std::int64_t upsert_account(const std::string& p, const std::string& s,
                              const std::optional<std::string>& e) override {
    ++writes_;
    return inner_->upsert_account(p, s, e);
  }
  void add_session(const std::string& h, std::int64_t a, const std::string& d, std::int64_t x) override {
    ++writes_;
    inner_->add_session(h, a, d, x);
  }
  std::optional<Session> find_session(const std::string& h) override { return inner_->find_session(h); }
  void remove_session(const std::string& h) override {
    ++writes_;
    inner_->remove_session(h);
  }
  void remove_account(std::int64_t a) override {
    ++writes_;
    inner_->remove_account(a);
  }
  std::optional<VaultHead> vault_head(std::int64_t a) override { return inner_->vault_head(a); }
  std::optional<VaultCopy> vault(std::int64_t a) override { return inner_->vault(a); }
  PutOutcome put_vault(std::int64_t a, const VaultWrite& w) override {
    ++writes_;
    return inner_->put_vault(a, w);
  }

 private:
  std::unique_ptr<CloudStore> inner_;
  std::atomic<int> writes_{0};
};

class ServiceTest : public ::testing::Test {
 protected:
  virtual StoreKind store_kind() const { return StoreKind::Sqlite; }
  void SetUp() override;
  void TearDown() override;

  httplib::Client client() const;
  // A Google identity token for `subject` that the service accepts; `claims` override members.
  std::string google_token(const std::string& subject, const nlohmann::json& claims = nlohmann::json::object()) const;
  // Signs in with Google and returns the session token (the test fails when that does not work).
  std::string sign_in(const std::string& subject, const std::string& device = "Test PC");
  httplib::Result put_vault(const std::string& token, const std::string& if_match, const std::string& body);
  httplib::Result get_vault(const std::string& token, const std::string& if_none_match = "");
  // A subject no other test (nor an earlier run against the same database) uses.
  static std::string fresh_subject();
  // Sends `text` over a fresh connection and returns the first answer exactly as written on the
  // wire (or what came before the server closed).
  std::string raw_exchange(const std::string& text) const;

  std::atomic<std::int64_t> now_{1'800'000'000};
  std::unique_ptr<FakeProvider> provider_;
  // Made once per process: RSA key generation is the slowest step of a test's set-up.
  const SigningKey* google_key_ = nullptr;
  const SigningKey* apple_key_ = nullptr;
  std::filesystem::path folder_;
  CountingStore* store_ = nullptr;  // owned by owned_store_
  std::unique_ptr<CountingStore> owned_store_;
  std::unique_ptr<HttpProviderClient> providers_;
  std::unique_ptr<CloudService> service_;
  std::unique_ptr<HttpEdge> edge_;
  std::thread serving_;
  int port_ = 0;
  // Set before SetUp to receive the service's request log (one line per request).
  std::ostream* edge_log_ = nullptr;
};

// The same tests on each store (INSTANTIATE_TEST_SUITE_P with both kinds and store_name).
class StoreTest : public ServiceTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  StoreKind store_kind() const override { return GetParam(); }
};

// The PostgreSQL connection text of the test cluster: ORVANE_TEST_POSTGRES when CTest started one,
// else a cluster this process starts once; empty with `why` set when none can be had.
std::string postgres_conninfo(std::string& why);

}  // namespace orvane::cloud::testing
