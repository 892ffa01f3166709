#pragma once
// CloudSync: the cloud account on this PC and the sync of the sealed vault file with the service.
// It owns cloud.json and the session token entry, tells every window about its state with
// `cloud-changed`, downloads the cloud copy on start, after sign-in and on request, and uploads
// the local file a moment after the last local change. When both sides changed it stops and
// waits for the user's choice.
//
// Threads: every method may block on the network or the keyring (up to the request limit, or the
// browser wait for a sign-in) except snapshot() and cancel_sign_in(), which only take the lock for
// a moment. The state lock is never held across a request, a wait or the vault store's lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cloud/cloud_status.hpp"
#include "cloud/http_client.hpp"
#include "cloud/loopback_listener.hpp"
#include "cloud/push_coalescer.hpp"
#include "cloud/service_answers.hpp"
#include "cloud/sign_in_values.hpp"
#include "credentials/credential_store.hpp"
#include "lib/bridge/events.hpp"
#include "lib/bridge/json.hpp"
#include "vault/vault_store.hpp"

namespace orvane::cloudsync {

// Opens a URL in the user's browser; the error is the opener's text.
using BrowserOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

struct CloudSyncOptions {
  std::string base_url;  // the service's origin (and path), no trailing slash; empty: none set up
  std::string google_client_id;
  std::string google_client_secret;
  std::string apple_services_id;
  ProviderOrigins providers;
  std::string device_name;
  std::function<std::filesystem::path()> cloud_json_path;
  std::chrono::milliseconds request_limit{30'000};
  std::chrono::milliseconds push_delay{1'500};
  ListenerLimits listener;
  std::size_t max_body = 32 * 1024 * 1024;
};

// A cloud copy that was downloaded and not yet applied.
struct PendingRemote {
  std::string body;
  std::string encryption;
  std::string updated_by;
  std::int64_t version = 0;
};

class CloudSync {
 public:
  CloudSync(vault::VaultStore& vault, credentials::CredentialStore& credentials, bridge::EventSink& events,
            BrowserOpener open_browser, CloudSyncOptions options);
  ~CloudSync();
  CloudSync(const CloudSync&) = delete;
  CloudSync& operator=(const CloudSync&) = delete;

  // Start-up, on a thread of its own: reads the saved session and cloud.json, announces the state
  // and, with a session, downloads once.
  void start();
  // The same, on the calling thread.
  void load_session();

  Json snapshot() const;
  Json sync_now();
  Json resolve(std::string_view keep);
  Json sign_in(std::string_view provider);
  void cancel_sign_in();
  Json sign_out();
  std::expected<Json, std::string> delete_account();

  // The vault changed: upload after the delay unless another change comes first.
  void schedule_push();
  // Waits until start-up's download has ended and no upload is waiting or running.
  void wait_idle();

  void pull_vault();
  void push_vault();

 private:
  struct State {
    std::shared_ptr<CancelSignal> cancel;
    std::optional<std::string> token;
    std::optional<std::string> email;
    std::optional<std::string> provider;
    std::int64_t known_version = 0;
    std::optional<std::string> last_error;
    std::optional<PendingRemote> pending;
    SyncStatus status;
    bool dirty = false;
  };

  struct Session {
    std::string token;
    std::int64_t known_version = 0;
  };
  // The session token and the cloud version last seen; nothing while signed out.
  std::optional<Session> session() const;

  void broadcast_snapshot();
  void set_status(SyncStatus status);
  void save_cloud_json();  // with the lock held
  void clear_session();
  void apply_remote_vault(const PendingRemote& remote);
  // A failed upload: `dirty` stays set and the status shows the error; a refused session ends.
  void upload_failed(const CloudError& error);

  std::expected<HttpAnswer, CloudError> send(HttpRequest request) const;
  // 304 gives nothing; 404 is NoRemoteVault.
  std::expected<std::optional<PendingRemote>, CloudError> download(const std::string& token,
                                                                   std::optional<std::int64_t> if_none_match) const;
  std::expected<SignInResult, CloudError> google_flow(const CancelSignal& cancel);
  std::expected<SignInResult, CloudError> apple_flow(const CancelSignal& cancel);
  std::expected<SignInResult, CloudError> exchange(const std::string& path, const Json& body) const;
  std::expected<std::string, CloudError> wait_for_code(LoopbackListener& listener, const CancelSignal& cancel,
                                                       std::string_view state, std::string_view label) const;

  vault::VaultStore& vault_;
  credentials::CredentialStore& credentials_;
  bridge::EventSink& events_;
  BrowserOpener open_browser_;
  CloudSyncOptions options_;
  HttpClient http_;
  mutable std::mutex mutex_;
  State state_;
  std::thread start_thread_;
  PushTimer push_timer_;  // last: its thread stops first
};

// The text of a request that got no answer, and of an answer that is not a success.
CloudError map_transport_error(const TransportFailure& failure);
std::expected<std::string, CloudError> check_response(const HttpAnswer& answer, bool sign_in);

}  // namespace orvane::cloudsync
