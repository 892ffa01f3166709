#include "cloud/cloud_sync.hpp"

#include "cloud/sync_rules.hpp"
#include "lib/files/atomic_write.hpp"
#include "lib/files/read_file.hpp"
#include "vault/vault_file.hpp"

namespace orvane::cloudsync {
namespace {

using Clock = std::chrono::steady_clock;

bool success(long status) { return status >= 200 && status <= 299; }

// After failed checks the next one waits longer, up to an hour.
std::chrono::milliseconds check_interval(std::chrono::milliseconds period, int failures) {
  auto interval = period;
  for (int i = 0; i < failures && interval < std::chrono::hours(1); ++i) interval *= 2;
  return std::min<std::chrono::milliseconds>(interval, std::chrono::hours(1));
}

// Why a downloaded copy could not be stored: a body that is not a vault file is named as such,
// never quoted; a file-system failure keeps its own words.
std::string apply_failure_text(std::string_view body, const std::string& error) {
  if (!vault::parse_vault_file(body)) return kNotAVault;
  if (error == vault::kDamaged) return error;
  return "Couldn't save the downloaded connections: " + error;
}

// Two copies of one vault that has synced before share its data key, so a seal of their own on
// either side means its passphrase was set again there. Copies sealed apart before they ever met
// may share a passphrase for all one can tell: nothing is claimed of them.
bool passphrases_differ(std::string_view local, std::string_view remote, std::int64_t known) {
  return known > 0 && !local.empty() && sealed_differently(local, remote);
}

std::string passphrase_notice(const std::string& updated_by) {
  const std::string who = updated_by.empty() ? std::string("another device") : updated_by;
  return host::with_this_device(
      "The connections from " + who + " replaced ",
      "'s and are sealed with another passphrase: unlock them with the passphrase set on " + who + ".");
}

// HTTP entity tags are written in double quotes, so version 7 travels as "7" with the quotes
// included.
std::string quoted(std::int64_t version) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "\"" + std::string.
  std::string text = "\"";
  text += std::to_string(version);
  text += '"';
  return text;
}

}  // namespace

CloudError map_transport_error(const TransportFailure& failure) {
  switch (failure.kind) {
    case TransportFailure::Kind::TimedOut: return CloudError::other(kTimedOut);
    case TransportFailure::Kind::CouldNotConnect: return CloudError::other(kUnreachable);
    case TransportFailure::Kind::Other: break;
  }
  return CloudError::other(failure.text);
}

// A 401 means two things. During a sign-in it is a rejection and keeps the service's text; on
// other requests the session is no longer accepted, and the NotSignedIn it gives makes pulls and
// pushes clear the session.
std::expected<std::string, CloudError> check_response(const HttpAnswer& answer, bool sign_in) {
  if (success(answer.status)) return answer.body;
  std::string message = error_member(answer.body);
  if (answer.status == 401) {
    if (sign_in) return std::unexpected(CloudError{CloudError::Kind::Rejected, std::move(message), 401, 0, {}});
    return std::unexpected(CloudError::of(CloudError::Kind::NotSignedIn));
  }
  return std::unexpected(CloudError{CloudError::Kind::Http, std::move(message), answer.status, 0, {}});
}

CloudSync::CloudSync(vault::VaultStore& vault, credentials::CredentialStore& credentials, bridge::EventSink& events,
                     BrowserOpener open_browser, CloudSyncOptions options)
    : vault_(vault),
      credentials_(credentials),
      events_(events),
      open_browser_(std::move(open_browser)),
      options_(std::move(options)),
      http_(cloud_user_agent(), options_.request_limit, options_.max_body),
      push_timer_(options_.push_delay, [this] { push_vault(); }) {}

CloudSync::~CloudSync() {
  cancel_sign_in();
  try {
    flush_at_exit();
  } catch (...) {
    // No thread for the grace: nothing waits for the service then.
    http_.abort_all();
    try {
      stop_refresh();
    } catch (...) {
      std::terminate();
    }
  }
  if (start_thread_.joinable()) start_thread_.join();
}

void CloudSync::flush_at_exit() {
  // Whatever still talks to the service gets a short grace, then every request is cut off: the
  // close is bounded, and what did not go up stays recorded for the next start.
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(done_mutex);
    done_changed.wait_for(lock, options_.exit_grace, [&] { return done; });
    http_.abort_all();
  });
  stop_refresh();
  if (push_timer_.take_pending()) push_vault();
  push_timer_.stop();
  {
    std::lock_guard lock(done_mutex);
    done = true;
  }
  done_changed.notify_all();
  watchdog.join();
  http_.abort_all();
}

void CloudSync::start() {
  start_thread_ = std::thread([this] {
    load_session();
    tell_ended_session();
    bool signed_in = false;
    {
      std::lock_guard lock(mutex_);
      signed_in = state_.token.has_value();
    }
    if (signed_in) pull_vault();
    std::lock_guard lock(refresh_mutex_);
    if (!refresh_stopping_) refresh_thread_ = std::thread([this] { refresh_loop(); });
  });
}

void CloudSync::load_session() {
  std::optional<std::string> token;
  if (auto stored = credentials_.lookup_text(credentials::kCloudService, credentials::kCloudAccount);
      stored && *stored && !(*stored)->view().empty())
    token = std::string((*stored)->view());
  Persisted persisted;
  if (auto text = files::read_file(options_.cloud_json_path()); text && *text) persisted = read_persisted(**text);
  {
    std::lock_guard lock(mutex_);
    state_.token = std::move(token);
    state_.email = persisted.email;
    state_.provider = persisted.provider;
    state_.known_version = persisted.known_version;
    state_.known_digest = persisted.known_digest;
    state_.status = state_.token ? SyncStatus::idle() : SyncStatus::signed_out();
    state_.last_error.reset();
    state_.notice.reset();
    state_.pending.reset();
    // Changes made before the last close that never reached the service.
    state_.dirty = state_.token.has_value() && persisted.local_changes;
  }
  broadcast_snapshot();
}

Json CloudSync::snapshot() const {
  SnapshotFields fields;
  {
    std::lock_guard lock(mutex_);
    fields.status = state_.status;
    fields.signed_in = state_.token.has_value();
    fields.email = state_.email;
    fields.provider = state_.provider;
    fields.last_error = state_.last_error;
  }
  fields.device_name = options_.device_name;
  // An empty base_url is what marks a build without a service, and send() refuses requests on the
  // same test.
  fields.service_set_up = !options_.base_url.empty();
  return snapshot_json(fields);
}

void CloudSync::broadcast_snapshot() {
  Json payload = snapshot();
  std::optional<std::string> notice;
  {
    std::lock_guard lock(mutex_);
    notice = std::move(state_.notice);
    state_.notice.reset();
  }
  if (notice) payload["notice"] = *notice;
  events_.emit("cloud-changed", payload);
}

void CloudSync::set_status(SyncStatus status) {
  {
    std::lock_guard lock(mutex_);
    state_.status = std::move(status);
  }
  broadcast_snapshot();
}

void CloudSync::save_cloud_json() {
  const std::string text = write_persisted(
      {state_.email, state_.provider, state_.known_version, state_.known_digest, state_.token && state_.dirty});
  // A file that cannot be written is left as it is: the state in memory stays right for this run.
  [[maybe_unused]] auto written = files::write_file_atomic(options_.cloud_json_path(), std::string_view(text));
}

void CloudSync::clear_session(std::optional<std::string> reason) {
  [[maybe_unused]] auto forgotten = credentials_.forget_secret(credentials::kCloudService, credentials::kCloudAccount);
  {
    std::lock_guard lock(mutex_);
    state_.token.reset();
    state_.email.reset();
    state_.provider.reset();
    state_.known_version = 0;
    state_.known_digest.clear();
    state_.status = SyncStatus::signed_out();
    state_.dirty = false;
    state_.pending.reset();
    if (reason) state_.last_error = std::move(reason);
    save_cloud_json();
  }
  broadcast_snapshot();
}

// Callers give only a path such as "/vault"; the base is put in front here. An answer with any
// HTTP status counts as a success at this level, and only a missing answer becomes an error.
std::expected<HttpAnswer, CloudError> CloudSync::send(HttpRequest request) const {
  if (options_.base_url.empty()) return std::unexpected(CloudError::other(kNoService));
  request.url = options_.base_url + request.url;
  auto answer = http_.send(request);
  if (!answer) return std::unexpected(map_transport_error(answer.error()));
  return std::move(*answer);
}

std::expected<std::optional<PendingRemote>, CloudError> CloudSync::download(
    const std::string& token, std::optional<std::int64_t> if_none_match) const {
  HttpRequest request;
  request.url = "/vault";
  request.bearer = token;
  if (if_none_match) request.headers.push_back("If-None-Match: " + quoted(*if_none_match));
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  if (answer->status == 404) return std::unexpected(CloudError::of(CloudError::Kind::NoRemoteVault));
  const DownloadHeaders headers = read_download_headers(answer->header_lines);
  if (answer->status == 304) {
    // Unchanged. A service that names the digest of what it holds lets a copy that changed under
    // the same version (a restored backup) be seen.
    std::string digest;
    {
      std::lock_guard lock(mutex_);
      digest = state_.known_digest;
    }
    if (headers.digest.empty() || digest.empty() || headers.digest == digest) return std::optional<PendingRemote>();
    return download(token, std::nullopt);
  }
  auto body = check_response(*answer, false);
  if (!body) return std::unexpected(body.error());
  std::string digest = sha256_hex(*body);
  return PendingRemote{std::move(*body), headers.encryption, headers.updated_by, headers.version, std::move(digest)};
}

// Hands out copies, so a long request can use them without the lock while another thread signs out
// or changes the version.
std::optional<CloudSync::Session> CloudSync::session() const {
  std::lock_guard lock(mutex_);
  if (!state_.token) return std::nullopt;
  return Session{*state_.token, state_.known_version};
}

CloudSync::LocalFile CloudSync::read_local() const {
  return vault_.with_lock([](vault::VaultState& vault) {
    vault.ensure_loaded();
    LocalFile local;
    // A locked vault holds no connections in memory, but its file holds some: it counts as local
    // content, so a cloud copy never replaces it without the user's choice.
    local.has_content =
        vault.connection_count() > 0 || (vault.mode() == vault::VaultMode::Locked && vault.has_envelope());
    if (auto bytes = files::read_file(vault.path()); bytes && *bytes) local.bytes = std::move(**bytes);
    return local;
  });
}

void CloudSync::pull_vault() {
  auto current = session();
  if (!current) return;
  const std::string& token = current->token;
  const std::int64_t known = current->known_version;
  {
    std::lock_guard lock(mutex_);
    state_.last_check = Clock::now();
  }
  set_status(SyncStatus::syncing());
  auto downloaded = download(token, known > 0 ? std::optional(known) : std::nullopt);
  if (!downloaded) {
    switch (downloaded.error().kind) {
      case CloudError::Kind::NoRemoteVault:
        if (known > 0) {
          // The service once held a version of this vault and now holds none: this PC's copy
          // goes up again rather than being taken for a first upload's.
          std::lock_guard lock(mutex_);
          state_.known_version = 0;
          state_.known_digest.clear();
          state_.dirty = true;
          state_.notice = service_lost_vault_text();
          save_cloud_json();
        }
        set_status(SyncStatus::idle());
        push_vault();
        return;
      case CloudError::Kind::NotSignedIn: clear_session(session_ended_text()); return;
      default: break;
    }
    {
      std::lock_guard lock(mutex_);
      ++state_.failed_checks;
    }
    set_status(SyncStatus::error(error_text(downloaded.error())));
    return;
  }
  bool dirty = false;
  {
    std::lock_guard lock(mutex_);
    state_.failed_checks = 0;
    dirty = state_.dirty;
  }
  if (!*downloaded) {
    settle_unchanged(dirty);
    return;
  }
  take_remote(std::move(**downloaded));
}

void CloudSync::settle_unchanged(bool dirty) {
  // Local changes still waiting go up now, so that "up to date" is only ever said of a service
  // that holds this PC's vault.
  if (dirty) {
    push_vault();
  } else {
    set_status(SyncStatus::up_to_date(utc_now_text()));
  }
}

void CloudSync::take_remote(PendingRemote remote) {
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(mutex_);
    changes = state_.changes;
  }
  const LocalFile local = read_local();
  const std::string file_digest = local.bytes ? sha256_hex(*local.bytes) : std::string();
  std::unique_lock lock(mutex_);
  const LocalSide side{state_.known_version, state_.known_digest, state_.dirty, local.has_content, file_digest};
  switch (judge_remote(side, remote.version, remote.digest)) {
    case RemoteVerdict::AlreadyHeld:
      lock.unlock();
      adopt_version(remote.version, remote.digest, changes);
      return;
    case RemoteVerdict::Unchanged: {
      if (state_.known_digest.empty()) {
        state_.known_digest = remote.digest;
        save_cloud_json();
      }
      const bool dirty = state_.dirty;
      lock.unlock();
      settle_unchanged(dirty);
      return;
    }
    case RemoteVerdict::ServiceWentBack:
      // The older copy is never applied: this PC's goes up over it, naming the version the
      // service holds now.
      state_.known_version = remote.version;
      state_.known_digest = remote.digest;
      state_.dirty = true;
      state_.notice = service_went_back_text();
      save_cloud_json();
      lock.unlock();
      push_vault();
      return;
    case RemoteVerdict::Conflict: {
      const bool differs = passphrases_differ(local.bytes ? std::string_view(*local.bytes) : std::string_view(),
                                              remote.body, state_.known_version);
      state_.status = SyncStatus::conflict(remote.version, remote.updated_by, differs);
      state_.pending = std::move(remote);
      lock.unlock();
      broadcast_snapshot();
      return;
    }
    case RemoteVerdict::Apply:
      lock.unlock();
      apply_remote_vault(remote, file_digest);
      return;
  }
}

void CloudSync::adopt_version(std::int64_t version, std::string digest, std::uint64_t changes) {
  bool still_dirty = false;
  {
    std::lock_guard lock(mutex_);
    state_.known_version = version;
    state_.known_digest = std::move(digest);
    // A change saved after the file was read still has to go up.
    if (state_.changes == changes) state_.dirty = false;
    still_dirty = state_.dirty;
    state_.pending.reset();
    state_.status = SyncStatus::up_to_date(utc_now_text());
    save_cloud_json();
  }
  broadcast_snapshot();
  if (still_dirty) push_timer_.touch();
}

void CloudSync::apply_remote_vault(const PendingRemote& remote, std::optional<std::string> expected_file) {
  struct Outcome {
    std::expected<void, std::string> applied;
    bool file_changed = false;
    bool passphrase_changed = false;
    std::string file_bytes;
  };
  Outcome outcome = vault_.with_lock([&remote, &expected_file](vault::VaultState& vault) {
    Outcome out;
    vault.ensure_loaded();
    auto bytes = files::read_file(vault.path());
    if (bytes && *bytes) out.file_bytes = std::move(**bytes);
    const std::string digest = bytes && *bytes ? sha256_hex(out.file_bytes) : std::string();
    if (expected_file && digest != *expected_file) {
      out.file_changed = true;
      return out;
    }
    out.passphrase_changed = !out.file_bytes.empty() && sealed_differently(out.file_bytes, remote.body);
    out.applied = vault.apply_replacement(
        std::span(reinterpret_cast<const std::uint8_t*>(remote.body.data()), remote.body.size()));
    return out;
  });
  if (outcome.file_changed) {
    // A save came in between the decision and the replacement: both sides changed after all.
    {
      std::lock_guard lock(mutex_);
      state_.dirty = true;
      state_.status = SyncStatus::conflict(remote.version, remote.updated_by,
                                           passphrases_differ(outcome.file_bytes, remote.body, state_.known_version));
      state_.pending = remote;
      save_cloud_json();
    }
    broadcast_snapshot();
    return;
  }
  if (!outcome.applied) {
    set_status(SyncStatus::error(apply_failure_text(remote.body, outcome.applied.error())));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    state_.known_version = remote.version;
    state_.known_digest = remote.digest.empty() ? sha256_hex(remote.body) : remote.digest;
    state_.dirty = false;
    state_.pending.reset();
    state_.status = SyncStatus::up_to_date(utc_now_text());
    if (outcome.passphrase_changed) state_.notice = passphrase_notice(remote.updated_by);
    save_cloud_json();
  }
  broadcast_snapshot();
  const Json vault_snapshot = vault_.with_lock([](vault::VaultState& vault) { return vault.snapshot(); });
  vault::VaultStore::announce(events_, vault_snapshot);
}

void CloudSync::upload_failed(const CloudError& error) {
  if (error.kind == CloudError::Kind::NotSignedIn) {
    clear_session(session_ended_text());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    state_.dirty = true;
    ++state_.failed_checks;
    save_cloud_json();
  }
  set_status(SyncStatus::error(error_text(error)));
}

void CloudSync::push_vault() {
  auto current = session();
  if (!current) return;
  const std::string& token = current->token;
  const std::int64_t known = current->known_version;
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(mutex_);
    changes = state_.changes;
  }
  // Only the sealed file travels, exactly as it is on disk.
  std::optional<std::string> sealed = vault_.with_lock([](vault::VaultState& vault) -> std::optional<std::string> {
    vault.ensure_loaded();
    if (!vault.has_envelope()) return std::nullopt;
    auto bytes = files::read_file(vault.path());
    if (!bytes || !*bytes) return std::nullopt;
    return std::move(**bytes);
  });
  if (!sealed) {
    set_status(SyncStatus::error(kNeedsEncryption));
    return;
  }
  const std::string sent = std::move(*sealed);
  const std::string sent_digest = sha256_hex(sent);
  set_status(SyncStatus::syncing());
  HttpRequest request;
  request.method = "PUT";
  request.url = "/vault";
  request.bearer = token;
  request.headers = {"If-Match: " + quoted(known), "X-Vault-Encryption: passphrase-v1",
                     "Content-Type: application/octet-stream"};
  request.body = sent;
  auto answer = send(std::move(request));
  if (!answer) {
    upload_failed(answer.error());
    return;
  }
  if (answer->status == 409) {
    const RemoteHead head = read_conflict(answer->body);
    auto current = download(token, std::nullopt);
    std::optional<PendingRemote> pending;
    if (current && *current) pending = std::move(**current);
    // The service may hold this very upload: one whose answer was lost on the way back.
    if (pending && pending->digest == sent_digest) {
      adopt_version(pending->version, pending->digest, changes);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      state_.dirty = true;
      const bool differs = pending && passphrases_differ(sent, pending->body, state_.known_version);
      state_.pending = std::move(pending);
      state_.status = SyncStatus::conflict(head.version, head.updated_by, differs);
      save_cloud_json();
    }
    broadcast_snapshot();
    return;
  }
  auto body = check_response(*answer, false);
  if (!body) {
    upload_failed(body.error());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    state_.failed_checks = 0;
  }
  adopt_version(version_member(*body), sent_digest, changes);
}

void CloudSync::schedule_push() {
  {
    std::lock_guard lock(mutex_);
    if (!state_.token) return;
    ++state_.changes;
    // On disk before the change is announced: a close or a crash before the upload keeps it.
    if (!state_.dirty) {
      state_.dirty = true;
      save_cloud_json();
    }
  }
  push_timer_.touch();
}

void CloudSync::wait_idle() {
  // The start-up thread goes first because its pull may itself upload. Once joined it is no longer
  // joinable, so the destructor skips it.
  if (start_thread_.joinable()) start_thread_.join();
  push_timer_.wait_idle();
}

Json CloudSync::sync_now() {
  pull_vault();
  return snapshot();
}

bool CloudSync::check_due(Clock::time_point now, std::chrono::milliseconds after) const {
  std::lock_guard lock(mutex_);
  return check_due_locked(now, after);
}

bool CloudSync::check_due_locked(Clock::time_point now, std::chrono::milliseconds after) const {
  if (!state_.token) return false;
  // A conflict waits for the user; a sync under way has just asked.
  if (state_.status.kind == SyncStatus::Kind::Conflict || state_.status.kind == SyncStatus::Kind::Syncing) return false;
  return !state_.last_check || now - *state_.last_check >= after;
}

Json CloudSync::refresh() {
  // The check runs on the refresh thread: the command answers at once and the outcome comes as
  // `cloud-changed`, so a slow service holds no command thread.
  const auto now = Clock::now();
  bool due = false;
  {
    std::lock_guard lock(mutex_);
    due = check_due_locked(now, options_.focus_refresh_after);
    // Claimed now: windows coming to the front together ask once.
    if (due) state_.last_check = now;
  }
  if (due) {
    {
      std::lock_guard lock(refresh_mutex_);
      check_now_ = true;
    }
    refresh_wake_.notify_all();
  }
  return snapshot();
}

void CloudSync::refresh_loop() {
  std::unique_lock lock(refresh_mutex_);
  while (!refresh_stopping_) {
    int failures = 0;
    std::optional<Clock::time_point> last;
    {
      std::lock_guard state_lock(mutex_);
      if (!state_.last_check) state_.last_check = Clock::now();
      failures = state_.failed_checks;
      last = state_.last_check;
    }
    const auto interval = check_interval(options_.refresh_period, failures);
    const auto due = *last + interval;
    if (!check_now_ && Clock::now() < due) {
      refresh_wake_.wait_until(lock, due, [this] { return refresh_stopping_ || check_now_; });
      continue;
    }
    const bool asked = check_now_;
    check_now_ = false;
    lock.unlock();
    tell_ended_session();
    const bool locked = options_.session_locked && options_.session_locked();
    // A window's request was found due when it was made; the period's own is due now.
    if (!locked && check_due(Clock::now(), asked ? std::chrono::milliseconds(0) : interval)) {
      pull_vault();
    } else {
      // Nothing to ask now: the next look is a whole interval away.
      std::lock_guard state_lock(mutex_);
      state_.last_check = Clock::now();
    }
    lock.lock();
  }
}

void CloudSync::stop_refresh() {
  {
    std::lock_guard lock(refresh_mutex_);
    refresh_stopping_ = true;
  }
  refresh_wake_.notify_all();
  // The start-up thread is the one that starts the refresh thread: once it has ended, no other can.
  if (start_thread_.joinable()) start_thread_.join();
  if (refresh_thread_.joinable()) refresh_thread_.join();
}

bool CloudSync::tell_ended_session() {
  auto stored = credentials_.lookup_text(credentials::kCloudService, kEndedSessionAccount);
  if (!stored || !*stored || (*stored)->view().empty()) return true;
  HttpRequest request;
  request.method = "POST";
  request.url = "/auth/signout";
  request.bearer = std::string((*stored)->view());
  // Any answer at all means the service has heard of it; only no answer is tried again later.
  if (auto answer = send(std::move(request)); !answer) return false;
  [[maybe_unused]] auto forgotten = credentials_.forget_secret(credentials::kCloudService, kEndedSessionAccount);
  return true;
}

Json CloudSync::resolve(std::string_view keep) {
  std::optional<PendingRemote> pending;
  std::int64_t remote_version = 0;
  bool in_conflict = false;
  {
    std::lock_guard lock(mutex_);
    in_conflict = state_.status.kind == SyncStatus::Kind::Conflict;
    if (in_conflict) {
      pending = std::move(state_.pending);
      state_.pending.reset();
      remote_version = state_.status.remote_version;
    }
  }
  if (!in_conflict) return snapshot();
  if (keep == "cloud") {
    if (pending) {
      apply_remote_vault(*pending);
    } else {
      {
        std::lock_guard lock(mutex_);
        state_.known_version = 0;
        state_.known_digest.clear();
        state_.dirty = false;
        save_cloud_json();
      }
      pull_vault();
    }
  } else {
    {
      std::lock_guard lock(mutex_);
      state_.known_version = remote_version;
      state_.known_digest = pending ? pending->digest : std::string();
      state_.dirty = true;
      save_cloud_json();
    }
    push_vault();
  }
  return snapshot();
}

}  // namespace orvane::cloudsync
