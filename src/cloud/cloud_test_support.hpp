#pragma once
// Test support for the cloud sync: a PC (its data folder, keyring in memory, vault store, events
// and CloudSync), sealed vault files made cheaply, and a request log that can be read while the
// service writes to it.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/cloud_sync.hpp"
#include "credentials/memory_backend.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "lib/testing/temp_dir.hpp"
#include "vault/vault_crypto.hpp"
#include "vault/vault_test_support.hpp"

namespace orvane::cloudsync::testing {

// The data key every test PC shares, as two PCs of one user would after unlocking with the same
// passphrase.
inline const credentials::SecretBytes& shared_key() {
  static const credentials::SecretBytes key = vault::random_bytes(32);
  return key;
}

// A copy of the user's vault. Every copy shares one seal (salt and wrapped data key), as the
// copies of a vault that synced do until its passphrase is set again.
inline std::string sealed_vault(const std::vector<vault::Connection>& list) {
  static const std::string sealed_once = vault::testing::encrypted_file("passphrase", {}, 1000, shared_key());
  auto file = vault::parse_vault_file(sealed_once);
  file->encrypted->ciphertext = vault::seal(shared_key().span(), text::bytes_of(vault::connections_text(list)));
  return vault::serialize_vault_file(*file);
}

// The same vault after its passphrase was set again: the data key is the same, its seal is new.
inline std::string resealed_vault(const std::vector<vault::Connection>& list) {
  return vault::testing::encrypted_file("another passphrase", list, 1000, shared_key());
}

// One computer signed in (or not) to the service at `base_url`.
struct Pc {
  explicit Pc(const std::string& base_url, std::string name = "PC-A") {
    options.base_url = base_url;
    options.device_name = std::move(name);
    options.cloud_json_path = [this] { return folder.path() / "cloud.json"; };
  }
  ~Pc() { sync.reset(); }

  // Builds the CloudSync with the options as they are now.
  CloudSync& start(BrowserOpener browser = {}) {
    if (!browser) browser = [](const std::string&) -> std::expected<void, std::string> { return {}; };
    sync = std::make_unique<CloudSync>(vault, store, events, std::move(browser), options);
    vault.set_sync_hook([this] { sync->schedule_push(); });
    sync->load_session();
    return *sync;
  }
  void keep_token(const std::string& token) {
    ASSERT_TRUE(store.write_text(credentials::kCloudService, credentials::kCloudAccount, token));
  }
  std::optional<std::string> kept_token() {
    auto stored = store.lookup_text(credentials::kCloudService, credentials::kCloudAccount);
    if (!stored || !*stored) return std::nullopt;
    return std::string((*stored)->view());
  }
  // The user unlocked the vault on this PC once: its key is remembered.
  void remember_key() { ASSERT_TRUE(keys.remember(shared_key())); }
  // An encrypted vault file on disk, its key remembered, as a PC that synced before.
  void seal(const std::vector<vault::Connection>& list) {
    remember_key();
    vault::testing::write_text(vault_file(), sealed_vault(list));
  }
  void plain(const std::vector<vault::Connection>& list) {
    vault::testing::write_text(vault_file(), "{\"connections\": " + vault::connections_text(list) +
                                                 ", \"encryption\": \"none\", \"version\": 1}");
  }
  // A change made through the store, as vault_save does: written, then the sync told.
  void save(const vault::Connection& connection) {
    auto saved = vault.with_lock([&](vault::VaultState& state) { return state.save(connection); });
    ASSERT_TRUE(saved) << saved.error();
    vault.notify_sync();
  }
  std::vector<std::string> hosts() {
    return vault.with_lock([](vault::VaultState& state) {
      state.ensure_loaded();
      std::vector<std::string> out;
      for (const auto& c : state.connections()) out.push_back(c.host);
      return out;
    });
  }
  std::filesystem::path vault_file() const { return folder.path() / "connections.json"; }
  std::string vault_bytes() const { return orvane::testing::read_file(vault_file()); }
  std::string cloud_json() const { return orvane::testing::read_file(folder.path() / "cloud.json"); }
  Json status() const { return sync->snapshot()["status"]; }

  orvane::testing::TempDir folder{"orvane-cloud-pc"};
  credentials::MemoryBackend backend;
  credentials::CredentialStore store{backend};
  credentials::CredentialVaultKeyStore keys{store};
  vault::VaultStore vault{keys, [this] { return vault_file(); }};
  orvane::testing::RecordingEventSink events;
  CloudSyncOptions options;
  std::unique_ptr<CloudSync> sync;
};

// A log the service writes to from its threads and the test reads.
class RequestLog final : public std::streambuf {
 public:
  RequestLog() : stream_(this) {}
  std::ostream& stream() { return stream_; }
  // Whole lines holding `text`.
  int count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    std::istringstream lines(text_);
    std::string line;
    int n = 0;
    while (std::getline(lines, line))
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    std::lock_guard lock(mutex_);
    if (c != traits_type::eof()) text_.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::ostream stream_;
};

inline vault::Connection conn(const std::string& id, const std::string& host) {
  return vault::testing::connection(id, host);
}

}  // namespace orvane::cloudsync::testing
