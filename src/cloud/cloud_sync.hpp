#pragma once
// CloudSync: the cloud account on this PC and the sync of the sealed vault file with the service.
// It owns cloud.json and the session token entry, tells every window about its state with
// `cloud-changed`, downloads the cloud copy on start, after sign-in, on request and every few
// minutes, and uploads the local file a moment after the last local change. When both sides
// changed it stops and waits for the user's choice. Local changes that have not reached the
// service are recorded in cloud.json before the change is announced, so that neither a close nor
// a newer cloud copy can lose them.
//
// Threads: every method may block on the network or the keyring (up to the request limit, or the
// browser wait for a sign-in) except snapshot() and cancel_sign_in(), which only take the lock for
// a moment. The state lock is never held across a request, a wait or the vault store's lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// The keyring entry (beside the session's) of a session that was signed out here while the
// service could not be told; it is told later.
inline constexpr std::string_view kEndedSessionAccount = "ended-session";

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
  // The cheap check for a newer cloud copy while the program runs, and the shortest gap between
  // two checks that a window's focus asks for.
  std::chrono::milliseconds refresh_period{300'000};
  std::chrono::milliseconds focus_refresh_after{60'000};
  // How long a close waits for an upload that is still due.
  std::chrono::milliseconds exit_grace{3'000};
  // True while the user's session is locked: no checks then. Unset: never locked.
  std::function<bool()> session_locked;
  ListenerLimits listener;
  std::size_t max_body = 32 * 1024 * 1024;
};

// A cloud copy that was downloaded and not yet applied.
struct PendingRemote {
  std::string body;
  std::string encryption;
  std::string updated_by;
  std::int64_t version = 0;
  std::string digest;  // of the body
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
  // A window came to the front: the cloud copy is checked soon when the last check is a while ago.
  Json refresh();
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
  // A sign-out the service could not be told about is sent now; true when none is left.
  bool tell_ended_session();

 private:
  struct State {
    std::shared_ptr<CancelSignal> cancel;
    std::optional<std::string> token;
    std::optional<std::string> email;
    std::optional<std::string> provider;
    std::int64_t known_version = 0;
    std::string known_digest;
    std::optional<std::string> last_error;
    std::optional<std::string> notice;
    std::optional<PendingRemote> pending;
    SyncStatus status;
    bool dirty = false;
    std::uint64_t changes = 0;  // local changes counted since start; an upload clears `dirty`
                                // only when none came after the file it sent was read
    std::optional<std::chrono::steady_clock::time_point> last_check;
    int failed_checks = 0;
  };

  struct Session {
    std::string token;
    std::int64_t known_version = 0;
  };
  // What this PC holds, read under the vault store's lock.
  struct LocalFile {
    bool has_content = false;
    std::optional<std::string> bytes;  // the file on disk, when there is one
  };
  LocalFile read_local() const;
  // The session token and the cloud version last seen; nothing while signed out.
  std::optional<Session> session() const;

  void broadcast_snapshot();
  void set_status(SyncStatus status);
  void save_cloud_json();  // with the lock held
  // `reason`, when given, becomes the card's last error: why this PC is signed out now.
  void clear_session(std::optional<std::string> reason = std::nullopt);
  // A downloaded copy: applied, held already, kept for the user's choice or uploaded over.
  void take_remote(PendingRemote remote);
  // Replaces the vault file. With `expected_file`, only while the file on disk still has that
  // digest (empty: no file): a save that came in meanwhile turns the copy into a conflict.
  void apply_remote_vault(const PendingRemote& remote, std::optional<std::string> expected_file = std::nullopt);
  // The cloud holds this version of this PC's file; `changes` is the count when it was read.
  void adopt_version(std::int64_t version, std::string digest, std::uint64_t changes);
  // A failed upload: `dirty` stays set and the status shows the error; a refused session ends.
  void upload_failed(const CloudError& error);

  std::expected<HttpAnswer, CloudError> send(HttpRequest request) const;
  // 304 gives nothing; 404 is NoRemoteVault.
  std::expected<std::optional<PendingRemote>, CloudError> download(const std::string& token,
                                                                   std::optional<std::int64_t> if_none_match) const;
  std::expected<SignInResult, CloudError> google_flow(const CancelSignal& cancel);
  std::expected<SignInResult, CloudError> apple_flow(const CancelSignal& cancel);
  std::expected<SignInResult, CloudError> exchange(const std::string& path, const Json& body) const;
  void refresh_loop();
  bool check_due(std::chrono::steady_clock::time_point now, std::chrono::milliseconds after) const;
  bool check_due_locked(std::chrono::steady_clock::time_point now, std::chrono::milliseconds after) const;
  // The cloud copy is the one this PC knows: waiting changes go up, else the PC is up to date.
  void settle_unchanged(bool dirty);
  void stop_refresh();
  void flush_at_exit();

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
  std::mutex refresh_mutex_;
  std::condition_variable refresh_wake_;
  bool refresh_stopping_ = false;
  bool check_now_ = false;  // a window asked for a check
  std::thread refresh_thread_;
  PushTimer push_timer_;  // last: its thread stops first
};

// The text of a request that got no answer, and of an answer that is not a success.
CloudError map_transport_error(const TransportFailure& failure);
std::expected<std::string, CloudError> check_response(const HttpAnswer& answer, bool sign_in);

}  // namespace orvane::cloudsync
