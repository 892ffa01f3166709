/*
 * Keeps the local vault file and the service's copy in step by comparing versions. A pull
 * downloads conditionally, then either applies the copy or parks it as pending in a conflict; a
 * push uploads the file on condition that the cloud still has the known version. The start-up
 * thread, the push timer and callers share state_ under mutex_, which is released before requests
 * and broadcasts. load_session has to run first, since pulls and pushes do nothing without a
 * token. Failures end up as a status, and a refused session is cleared.
 */
#include "cloud/cloud_sync.hpp"

#include "lib/files/atomic_write.hpp"
#include "lib/files/read_file.hpp"

namespace orvane::cloudsync {
namespace {

bool success(long status) { return status >= 200 && status <= 299; }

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

// Requests are aborted before anything is waited for: the start-up thread or the timer may be
// inside one, and joining first could last until the request limit.
CloudSync::~CloudSync() {
  http_.abort_all();
  cancel_sign_in();
  push_timer_.stop();
  if (start_thread_.joinable()) start_thread_.join();
}

void CloudSync::start() {
  start_thread_ = std::thread([this] {
    load_session();
    bool signed_in = false;
    {
      std::lock_guard lock(mutex_);
      // The token is looked at under the lock because other methods can already be running beside
      // this thread.
      signed_in = state_.token.has_value();
    }
    if (signed_in) pull_vault();
  });
}

void CloudSync::load_session() {
  std::optional<std::string> token;
  // A failed lookup, a missing entry and an empty secret all count as signed out.
  if (auto stored = credentials_.lookup_text(credentials::kCloudService, credentials::kCloudAccount);
      stored && *stored && !(*stored)->view().empty())
    token = std::string((*stored)->view());
  Persisted persisted;
  if (auto text = files::read_file(options_.cloud_json_path()); text && *text) persisted = read_persisted(**text);
  {
    // The keyring and the file have been read by now, so the lock covers only the assignments.
    std::lock_guard lock(mutex_);
    state_.token = std::move(token);
    state_.email = persisted.email;
    state_.provider = persisted.provider;
    state_.known_version = persisted.known_version;
    state_.status = state_.token ? SyncStatus::idle() : SyncStatus::signed_out();
    state_.last_error.reset();
    state_.pending.reset();
    state_.dirty = false;
  }
  // Has to follow the unlock: snapshot() takes the same mutex, which is not recursive.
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

void CloudSync::broadcast_snapshot() { events_.emit("cloud-changed", snapshot()); }

void CloudSync::set_status(SyncStatus status) {
  {
    std::lock_guard lock(mutex_);
    state_.status = std::move(status);
  }
  broadcast_snapshot();
}

void CloudSync::save_cloud_json() {
  const std::string text = write_persisted({state_.email, state_.provider, state_.known_version});
  // A file that cannot be written is left as it is: the state in memory stays right for this run.
  [[maybe_unused]] auto written = files::write_file_atomic(options_.cloud_json_path(), std::string_view(text));
}

// Ends the session both in the keyring and in memory. The vault file is not touched, so the
// connections stay on this PC.
void CloudSync::clear_session() {
  [[maybe_unused]] auto forgotten = credentials_.forget_secret(credentials::kCloudService, credentials::kCloudAccount);
  {
    std::lock_guard lock(mutex_);
    state_.token.reset();
    state_.email.reset();
    state_.provider.reset();
    // Zero means no cloud version is known. After the next sign-in the first pull is then
    // unconditional, and existing local content leads to a conflict instead of being replaced.
    state_.known_version = 0;
    state_.status = SyncStatus::signed_out();
    state_.dirty = false;
    state_.pending.reset();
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
  // 404 and 304 are picked out before check_response, which would turn both into plain Http
  // errors.
  if (answer->status == 404) return std::unexpected(CloudError::of(CloudError::Kind::NoRemoteVault));
  if (answer->status == 304) return std::optional<PendingRemote>();
  const DownloadHeaders headers = read_download_headers(answer->header_lines);
  auto body = check_response(*answer, false);
  if (!body) return std::unexpected(body.error());
  return PendingRemote{std::move(*body), headers.encryption, headers.updated_by, headers.version};
}

// Hands out copies, so a long request can use them without the lock while another thread signs out
// or changes the version.
std::optional<CloudSync::Session> CloudSync::session() const {
  std::lock_guard lock(mutex_);
  if (!state_.token) return std::nullopt;
  return Session{*state_.token, state_.known_version};
}

// Has four ways to end well: nothing in the cloud leads to an upload, an unchanged copy to
// up-to-date, a newer copy is applied, or it is parked as a conflict. The token and version are
// the ones read at the beginning.
void CloudSync::pull_vault() {
  auto current = session();
  if (!current) return;
  const std::string& token = current->token;
  const std::int64_t known = current->known_version;
  set_status(SyncStatus::syncing());
  // With known version 3 the service may answer 304 and send no body; with 0 no condition is sent
  // and the whole copy is requested.
  auto downloaded = download(token, known > 0 ? std::optional(known) : std::nullopt);
  if (!downloaded) {
    switch (downloaded.error().kind) {
      case CloudError::Kind::NoRemoteVault:
        set_status(SyncStatus::idle());
        // The first upload goes out from here, on the same thread; push_vault then replaces the
        // idle status with its own.
        push_vault();
        return;
      case CloudError::Kind::NotSignedIn: clear_session(); return;
      default: set_status(SyncStatus::error(error_text(downloaded.error()))); return;
    }
  }
  if (!*downloaded) {
    // Local changes still waiting stay waiting for their own upload.
    set_status(SyncStatus::up_to_date(utc_now_text()));
    return;
  }
  PendingRemote remote = std::move(**downloaded);
  // A locked vault holds no connections in memory, but its file holds some: it counts as local
  // content, so a cloud copy never replaces it without the user's choice.
  const bool local_content = vault_.with_lock([](vault::VaultState& vault) {
    vault.ensure_loaded();
    return vault.connection_count() > 0 || (vault.mode() == vault::VaultMode::Locked && vault.has_envelope());
  });
  {
    std::unique_lock lock(mutex_);
    // With known version 3, unsent changes conflict with the newer copy, while an unchanged vault
    // takes it. With 0 the two sides have no shared history, so local content alone is enough for
    // a conflict, and an empty vault takes the copy even if dirty is set.
    const bool conflict = (state_.dirty && known > 0) || (local_content && known == 0);
    if (conflict) {
      // The status copies the version and name before the next line moves the remote away.
      state_.status = SyncStatus::conflict(remote.version, remote.updated_by);
      state_.pending = std::move(remote);
      // Broadcasting reads the state through snapshot(), which would deadlock if this lock were
      // still held.
      lock.unlock();
      broadcast_snapshot();
      return;
    }
  }
  apply_remote_vault(remote);
}

void CloudSync::apply_remote_vault(const PendingRemote& remote) {
  auto applied = vault_.with_lock([&remote](vault::VaultState& vault) {
    return vault.apply_replacement(
        std::span(reinterpret_cast<const std::uint8_t*>(remote.body.data()), remote.body.size()));
  });
  // A refused body leaves known_version as it was, so the version that could not be applied is not
  // recorded as seen.
  if (!applied) {
    set_status(SyncStatus::error(applied.error()));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    state_.known_version = remote.version;
    state_.dirty = false;
    state_.pending.reset();
    state_.status = SyncStatus::up_to_date(utc_now_text());
    save_cloud_json();
  }
  broadcast_snapshot();
  // The sync state is announced first, then the new vault contents. The vault snapshot is taken
  // under the store's lock but announced after it is released.
  const Json vault_snapshot = vault_.with_lock([](vault::VaultState& vault) { return vault.snapshot(); });
  vault::VaultStore::announce(events_, vault_snapshot);
}

void CloudSync::upload_failed(const CloudError& error) {
  if (error.kind == CloudError::Kind::NotSignedIn) {
    clear_session();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // With a known version above 0, this flag makes the next pull report a newer cloud copy as a
    // conflict instead of replacing the change that did not get out.
    state_.dirty = true;
  }
  set_status(SyncStatus::error(error_text(error)));
}

// Uploads the sealed file if the cloud still has the version this PC last saw. A 409 becomes a
// conflict for resolve(); other failures go through upload_failed.
void CloudSync::push_vault() {
  auto current = session();
  if (!current) return;
  const std::string& token = current->token;
  const std::int64_t known = current->known_version;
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
  set_status(SyncStatus::syncing());
  HttpRequest request;
  request.method = "PUT";
  request.url = "/vault";
  request.bearer = token;
  // Known version 5 sends If-Match "5". Before the first sync it is "0".
  request.headers = {"If-Match: " + quoted(known), "X-Vault-Encryption: passphrase-v1",
                     "Content-Type: application/octet-stream"};
  request.body = std::move(*sealed);
  auto answer = send(std::move(request));
  if (!answer) {
    upload_failed(answer.error());
    return;
  }
  if (answer->status == 409) {
    const RemoteHead head = read_conflict(answer->body);
    // Fetched without a condition so that the whole copy is at hand for the user's choice. This
    // inner variable hides the session, but token still refers to the outer one.
    auto current = download(token, std::nullopt);
    std::optional<PendingRemote> pending;
    if (current && *current) pending = std::move(**current);
    {
      std::lock_guard lock(mutex_);
      state_.dirty = true;
      state_.pending = std::move(pending);
      // The version and name come from the 409 body, so the conflict is shown even when the
      // download above failed and pending is empty.
      state_.status = SyncStatus::conflict(head.version, head.updated_by);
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
    // The next push is conditional on this version, so it has to be taken from the answer and
    // saved, not counted up locally.
    state_.known_version = version_member(*body);
    state_.dirty = false;
    state_.status = SyncStatus::up_to_date(utc_now_text());
    save_cloud_json();
  }
  broadcast_snapshot();
}

void CloudSync::schedule_push() {
  {
    std::lock_guard lock(mutex_);
    // While signed out a change neither sets dirty nor starts the timer.
    if (!state_.token) return;
    state_.dirty = true;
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

// Settles a conflict: "cloud" takes the remote copy, and any other value keeps the local vault.
// Outside a conflict it changes nothing and returns the current snapshot.
Json CloudSync::resolve(std::string_view keep) {
  std::optional<PendingRemote> pending;
  std::int64_t remote_version = 0;
  bool in_conflict = false;
  {
    std::lock_guard lock(mutex_);
    in_conflict = state_.status.kind == SyncStatus::Kind::Conflict;
    if (in_conflict) {
      pending = std::move(state_.pending);
      // A moved-from optional still counts as holding a value, so it has to be reset as well.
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
        save_cloud_json();
      }
      {
        std::lock_guard lock(mutex_);
        state_.dirty = false;
      }
      pull_vault();
    }
  } else {
    {
      std::lock_guard lock(mutex_);
      // Taking over the remote version lets the upload replace it: with 3 known here and 5 in the
      // cloud, the push sends If-Match "5". If the service answers 409 again, the state returns to
      // a conflict.
      state_.known_version = remote_version;
      save_cloud_json();
    }
    push_vault();
  }
  return snapshot();
}

}  // namespace orvane::cloudsync
