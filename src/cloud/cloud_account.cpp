// The account side of CloudSync: signing in through the browser, signing out, deleting the account.
#include "cloud/cloud_sync.hpp"

namespace orvane::cloudsync {
namespace {

// A refusal's body is never searched for a token: a status of 400 gives nothing even if the member
// is there.
std::optional<std::string> id_token_of(const HttpAnswer& answer) {
  if (answer.status < 200 || answer.status > 299) return std::nullopt;
  return id_token_member(answer.body);
}

}  // namespace

Json CloudSync::sign_in(std::string_view provider) {
  // Shared, because cancel_sign_in or a newer attempt may take the signal out of state_ while this
  // call is still waiting on it.
  auto cancel = std::make_shared<CancelSignal>();
  {
    // The lock covers only the state change. The browser wait below runs without it, so
    // cancel_sign_in can get in and end that wait.
    std::lock_guard lock(mutex_);
    // A newer attempt ends the one still waiting for the browser.
    if (state_.cancel) state_.cancel->signal();
    state_.cancel = cancel;
    state_.status = SyncStatus::syncing();
    state_.last_error.reset();
  }
  broadcast_snapshot();

  std::expected<SignInResult, CloudError> result;
  // Tested before the provider, so without a service address no listener is opened and no browser
  // started.
  if (options_.base_url.empty()) {
    result = std::unexpected(CloudError::other(kNoService));
  } else if (provider == "google") {
    result = google_flow(*cancel);
  } else if (provider == "apple") {
    result = apple_flow(*cancel);
  } else {
    result = std::unexpected(CloudError::other("Unknown sign-in provider " + std::string(provider) + "."));
  }

  if (!result) {
    {
      std::lock_guard lock(mutex_);
      // An attempt ended by a newer one leaves the state to that one.
      const bool superseded = state_.cancel && state_.cancel != cancel;
      // After cancel_sign_in the slot is empty rather than held by another attempt, so this branch
      // still runs. It has to: cancel_sign_in leaves the status alone, and it would stay at
      // syncing.
      if (!superseded) {
        state_.cancel.reset();
        // A failed attempt does not touch an earlier session: with a token still held the status
        // returns to idle, not to signed out.
        state_.status = state_.token ? SyncStatus::idle() : SyncStatus::signed_out();
        // A cancelled attempt shows no error; last_error was already emptied when the attempt
        // began.
        if (result.error().kind != CloudError::Kind::Cancelled) state_.last_error = error_text(result.error());
      }
    }
    broadcast_snapshot();
    return snapshot();
  }
  // A keyring that cannot keep the token leaves the session for this run only.
  [[maybe_unused]] auto stored =
      credentials_.write_text(credentials::kCloudService, credentials::kCloudAccount, result->token);
  {
    std::lock_guard lock(mutex_);
    // Only this attempt's own signal is dropped. One that belongs to another attempt stays where
    // cancel_sign_in can find it.
    if (state_.cancel == cancel) state_.cancel.reset();
    state_.token = std::move(result->token);
    state_.email = std::move(result->email);
    state_.provider = std::move(result->provider);
    // The version and digest describe the vault of whichever account was signed in before, so they
    // are forgotten before the first pull for this one.
    state_.known_version = 0;
    state_.known_digest.clear();
    state_.status = SyncStatus::idle();
    save_cloud_json();
  }
  broadcast_snapshot();
  // Pulled only once the new token is in state_ and the lock is released. The snapshot returned
  // below is taken after the pull.
  pull_vault();
  return snapshot();
}

// Takes the signal out under the lock and raises it outside. The waiting sign_in then returns from
// its flow as cancelled and restores the status itself. With no attempt under way nothing happens.
void CloudSync::cancel_sign_in() {
  std::shared_ptr<CancelSignal> cancel;
  {
    std::lock_guard lock(mutex_);
    cancel = std::move(state_.cancel);
    state_.cancel.reset();
  }
  if (cancel) cancel->signal();
}

std::expected<std::string, CloudError> CloudSync::wait_for_code(LoopbackListener& listener, const CancelSignal& cancel,
                                                                std::string_view state, std::string_view label) const {
  // A wait that ends without a query counts as cancelled, so sign_in records no error for it. A
  // query that did arrive is judged by read_redirect against the same state.
  std::optional<QueryMap> query = listener.wait(state, cancel, options_.listener);
  if (!query) return std::unexpected(CloudError::of(CloudError::Kind::Cancelled));
  return read_redirect(*query, state, label);
}

// Trades the browser's code for an identity token with Google directly, then hands only that token
// to the sync service, which answers with the session.
std::expected<SignInResult, CloudError> CloudSync::google_flow(const CancelSignal& cancel) {
  // Opened first, because its port goes into the attempt and the browser may come back as soon as
  // the page is open.
  auto listener = LoopbackListener::open();
  if (!listener) return std::unexpected(CloudError::other(listener.error()));
  const GoogleAttempt attempt = google_attempt((*listener)->port());
  const std::string url = google_authorization_url(options_.providers, options_.google_client_id, attempt);
  if (auto opened = open_browser_(url); !opened)
    return std::unexpected(CloudError::other("Couldn't open the browser: " + opened.error()));
  auto code = wait_for_code(**listener, cancel, attempt.state, "Google");
  if (!code) return std::unexpected(code.error());

  HttpRequest token_request;
  token_request.method = "POST";
  token_request.url = options_.providers.google_token + "/token";
  token_request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  token_request.body = google_token_form(options_.google_client_id, options_.google_client_secret, *code, attempt);
  // Sent through http_ with a complete URL, unlike exchange, which gives send only a path.
  auto answer = http_.send(token_request);
  if (!answer) return std::unexpected(map_transport_error(answer.error()));
  // A refused request and a reply without the token end in the same text.
  std::optional<std::string> id_token = id_token_of(*answer);
  if (!id_token) return std::unexpected(CloudError::other("Google didn't return an identity token."));

  Json body = Json::object();
  body["deviceName"] = options_.device_name;
  body["idToken"] = *id_token;
  return exchange("/auth/google", body);
}

// Follows the same steps as google_flow up to the code, but does not trade it here. The code goes
// to the sync service together with the attempt's raw nonce, so both must come from the same
// attempt.
std::expected<SignInResult, CloudError> CloudSync::apple_flow(const CancelSignal& cancel) {
  auto listener = LoopbackListener::open();
  if (!listener) return std::unexpected(CloudError::other(listener.error()));
  const AppleAttempt attempt = apple_attempt((*listener)->port());
  const std::string url =
      apple_authorization_url(options_.providers, options_.apple_services_id, options_.base_url, attempt);
  if (auto opened = open_browser_(url); !opened)
    return std::unexpected(CloudError::other("Couldn't open the browser: " + opened.error()));
  auto code = wait_for_code(**listener, cancel, attempt.state, "Apple");
  if (!code) return std::unexpected(code.error());

  Json body = Json::object();
  body["code"] = *code;
  body["deviceName"] = options_.device_name;
  body["verifier"] = attempt.raw_nonce;
  return exchange("/auth/apple/exchange", body);
}

// Common last step of both flows. The request carries no bearer, since the session token is what
// its answer brings; a failed send, a refused answer and an unreadable one each come back as an
// error.
std::expected<SignInResult, CloudError> CloudSync::exchange(const std::string& path, const Json& body) const {
  HttpRequest request;
  request.method = "POST";
  request.url = path;
  request.headers = {"Content-Type: application/json"};
  request.body = body.dump();
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(answer.error());
  auto text = check_response(*answer, true);
  if (!text) return std::unexpected(text.error());
  auto result = read_sign_in_result(*text);
  if (!result) return std::unexpected(CloudError::other(result.error()));
  return std::move(*result);
}

Json CloudSync::sign_out() {
  std::optional<std::string> token;
  {
    std::lock_guard lock(mutex_);
    // Copied, not moved: the session stays in state_ while the request runs, and clear_session
    // ends it afterwards.
    token = state_.token;
  }
  std::optional<std::string> untold;
  if (token) {
    HttpRequest request;
    request.method = "POST";
    request.url = "/auth/signout";
    request.bearer = token;
    // Whatever the service answers, the session ends on this PC. With no answer at all the
    // service still takes it for valid: it is kept aside and sent when the service is reachable.
    if (auto answer = send(std::move(request)); !answer) {
      // Kept under an account name of its own, apart from the entry sign_in writes for the current
      // session.
      if (credentials_.write_text(credentials::kCloudService, kEndedSessionAccount, *token)) {
        untold = sign_out_untold_text();
      } else {
        untold = host::with_this_device(
            "Signed out on ",
            ", but the sync service couldn't be told: the session stays valid there until it expires.");
      }
    }
  }
  // Reached without a token as well; untold is then empty, as it is when the service answered.
  clear_session(std::move(untold));
  return snapshot();
}

// Unlike sign_out, the local session ends only after the service has accepted the request. On no
// answer or a refusal the user stays signed in and can try again.
std::expected<Json, std::string> CloudSync::delete_account() {
  std::optional<std::string> token;
  {
    std::lock_guard lock(mutex_);
    token = state_.token;
  }
  if (!token) return snapshot();
  HttpRequest request;
  request.method = "DELETE";
  request.url = "/me";
  request.bearer = std::move(token);
  auto answer = send(std::move(request));
  if (!answer) return std::unexpected(error_text(answer.error()));
  if (auto body = check_response(*answer, false); !body) return std::unexpected(error_text(body.error()));
  clear_session();
  return snapshot();
}

}  // namespace orvane::cloudsync
