// The whole sign-in with no internet: a loopback Google (authorization and token endpoints), a
// scripted browser that follows the redirect to the program's listener, and the real sync service
// checking the identity token. Apple goes through the service's own callback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <testing/service_fixture.hpp>
#include <thread>

#include "cloud/cloud_test_support.hpp"
#include "cloud/redirect_request.hpp"
#include "cloud/sign_in_values.hpp"

namespace orvane::cloudsync {
namespace {

using testing::conn;
using testing::Pc;

// How the loopback Google answers the browser and the token request.
enum class GoogleMode { Code, WrongState, Denied, ProviderError, NoIdToken, ForeignAudience, Expired };

// Plays both Google endpoints on one loopback port. The authorization handler records what the
// browser brought and redirects it back; the token handler compares the program's request with
// that record before it hands out an identity token. The mode picks where the exchange goes wrong.
// Handlers run on the server's threads while the test reads the records, so both maps are reached
// only under the mutex.
class FakeGoogle {
 public:
  // The handlers capture `this`, so the object must stay in place until its destructor has stopped
  // the server. `sign` is called on a server thread, at the moment of the token request.
  FakeGoogle(GoogleMode mode, std::function<std::string(const nlohmann::json&)> sign)
      : mode_(mode), sign_(std::move(sign)) {
    server_.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      for (const auto& [name, value] : req.params) authorization_[name] = value;
      const std::string state = req.get_param_value("state");
      FormPairs back;
      switch (mode_) {
        case GoogleMode::WrongState: back = {{"state", state + "x"}, {"code", "the-code"}}; break;
        case GoogleMode::Denied: back = {{"state", state}, {"error", "access_denied"}}; break;
        case GoogleMode::ProviderError: back = {{"state", state}, {"error", "server_error"}}; break;
        // Covers the modes that succeed here and differ only at the token request, besides the
        // plain success.
        default: back = {{"state", state}, {"code", "the-code"}};
      }
      res.status = 302;
      // The target is whatever `redirect_uri` the program asked for, which is how the browser
      // finds a listener on a port the test does not know.
      res.set_header("Location", req.get_param_value("redirect_uri") + "?" + form_encode(back));
    });
    server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      for (const auto& [name, value] : req.params) token_form_[name] = value;
      // The code verifier must be the one whose hash the browser carried.
      const bool proof = req.get_param_value("code") == "the-code" &&
                         sha256_base64url(req.get_param_value("code_verifier")) == authorization_["code_challenge"] &&
                         req.get_param_value("redirect_uri") == authorization_["redirect_uri"];
      // A failed proof gets the same answer as NoIdToken: a wrong verifier, code or redirect
      // address therefore makes the sign-in cases that expect success fail with a missing identity
      // token.
      if (!proof || mode_ == GoogleMode::NoIdToken) {
        res.set_content(R"({"access_token": "a"})", "application/json");
        return;
      }
      const std::string audience =
          mode_ == GoogleMode::ForeignAudience ? "someone-else" : cloud::testing::kGoogleClient;
      // Holds just the claims that depend on the mode; the signing function is left to supply the
      // rest.
      nlohmann::json claims{{"aud", audience}};
      // As a PC whose clock runs a day ahead of the service's sees it.
      if (mode_ == GoogleMode::Expired) claims["exp"] = 1'000'000'000;
      res.set_content(nlohmann::json{{"id_token", sign_(claims)}}.dump(), "application/json");
    });
    // Binding comes before the thread starts, so the port is known to origin() as soon as the
    // constructor returns, and no test has to reserve a fixed one.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Started last, when the handlers and all members are in place. The loop below then waits at
    // most 1000 * 5 ms = 5 s for the server to run.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server runs would be lost.
    for (int i = 0; i < 1000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FakeGoogle() {
    // stop() makes listen_after_bind return, which lets the join finish. Destroying the thread
    // unjoined would end the program.
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, so the caller can inspect it while the server is still
  // answering. token_form() does the same.
  std::map<std::string, std::string> authorization() const {
    std::lock_guard lock(mutex_);
    return authorization_;
  }
  std::map<std::string, std::string> token_form() const {
    std::lock_guard lock(mutex_);
    return token_form_;
  }

 private:
  GoogleMode mode_;
  std::function<std::string(const nlohmann::json&)> sign_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> authorization_;
  std::map<std::string, std::string> token_form_;
};

std::string origin_of(const std::string& url) { return url.substr(0, url.find('/', url.find("//") + 2)); }
std::string rest_of(const std::string& url) { return url.substr(origin_of(url).size()); }

// Opens a URL as a browser would: GET, then follow one redirect (to the listener), keeping the page.
class ScriptedBrowser {
 public:
  ~ScriptedBrowser() {
    if (thread_.joinable()) thread_.join();
  }
  // The returned function holds `this`, so no page may be opened once the browser is gone. It
  // reports success at once and leaves the visit to a thread, which lets sign_in go on to wait for
  // the redirect.
  BrowserOpener opener() {
    return [this](const std::string& url) -> std::expected<void, std::string> {
      opened_.push_back(url);
      // Assigning over a thread that has not been joined ends the program, so a browser can open a
      // second URL only after page() was called.
      thread_ = std::thread([this, url] { page_ = visit(url); });
      return {};
    };
  }
  // Visits `url` and follows redirects; returns the last page's body.
  static std::string visit(std::string url) {
    // A Google sign-in needs two requests, the provider and then the listener; the third is spare,
    // and the limit ends a redirect loop.
    for (int hop = 0; hop < 3; ++hop) {
      // A new client for each hop, because the redirect leads from one port to another.
      httplib::Client client(origin_of(url));
      auto res = client.Get(rest_of(url));
      // Means that no HTTP answer came at all, such as a refused connection; the cancel test
      // relies on this text to see that the port is closed.
      if (!res) return "(no answer)";
      if (res->status / 100 != 3) return res->body;
      url = res->get_header_value("Location");
    }
    return "(too many redirects)";
  }
  std::string page() {
    // The join both waits for the last page and makes the read of `page_` free of a race with the
    // visiting thread. Later calls find nothing to join and return the same page.
    if (thread_.joinable()) thread_.join();
    return page_;
  }
  std::vector<std::string> opened_;

 private:
  std::thread thread_;
  std::string page_;
};

// Joins the service from the base fixture with a PC that signs in against it. Tests change the
// options returned by pc_for() before they call start(), then call sign_in() with an opener that
// plays the user's browser.
class CloudSignIn : public cloud::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    subject_ = fresh_subject();
  }
  std::unique_ptr<Pc> pc_for(const std::string& google_origin) {
    auto pc = std::make_unique<Pc>("http://127.0.0.1:" + std::to_string(port_), "PC-A");
    pc->options.google_client_id = cloud::testing::kGoogleClient;
    pc->options.google_client_secret = "installed-app-secret";
    pc->options.apple_services_id = cloud::testing::kAppleClient;
    pc->options.providers.google_accounts = google_origin;
    // Both Google addresses get the same origin, because FakeGoogle serves the authorization page
    // and the token endpoint on one port.
    pc->options.providers.google_token = google_origin;
    return pc;
  }
  // The function holds the fixture, which outlives the FakeGoogle objects since those are local to
  // a test body.
  std::function<std::string(const nlohmann::json&)> signer() {
    return [this](const nlohmann::json& claims) { return google_token(subject_, claims); };
  }
  // Ties a test together: the tokens are signed for this subject, and the expected emails are
  // built from it.
  std::string subject_;
};

// What a mode must lead to. Without a `last_error` the snapshot's error must be null; `page` need
// only occur somewhere in the browser's last page.
struct GoogleCase {
  const char* name;
  GoogleMode mode;
  bool signed_in;
  std::optional<std::string> last_error;  // a prefix of it
  std::string page;
};

void PrintTo(const GoogleCase& c, std::ostream* out) { *out << c.name; }

// Uses WithParamInterface because CloudSignIn already derives from a GoogleTest fixture;
// TestWithParam would bring in a second Test base.
class GoogleSignIn : public CloudSignIn, public ::testing::WithParamInterface<GoogleCase> {};

TEST_P(GoogleSignIn, EndsAsTheProviderAndTheServiceSay) {
  const GoogleCase& c = GetParam();
  FakeGoogle google(c.mode, signer());
  auto pc = pc_for(google.origin());
  pc->seal({conn("A1", "alpha.example")});
  // No valid redirect ever comes in this mode, so the wait can end only by its limit; 2 s keeps
  // the test short.
  if (c.mode == GoogleMode::WrongState) pc->options.listener.whole_wait = std::chrono::milliseconds(2'000);
  ScriptedBrowser browser;
  pc->start(browser.opener());

  // Blocks until the attempt has ended, while the browser's thread follows the redirect. The
  // returned snapshot is the final state.
  const Json snapshot = pc->sync->sign_in("google");

  EXPECT_EQ(snapshot["signedIn"], c.signed_in);
  if (c.last_error) {
    ASSERT_TRUE(snapshot["lastError"].is_string()) << snapshot.dump();
    EXPECT_TRUE(snapshot["lastError"].get<std::string>().starts_with(*c.last_error)) << snapshot["lastError"];
    // Guards the joining of messages: a service text that already ends in a full stop must not get
    // a second one.
    EXPECT_FALSE(snapshot["lastError"].get<std::string>().ends_with("..")) << snapshot["lastError"];
  } else {
    EXPECT_EQ(snapshot["lastError"], nullptr);
  }
  EXPECT_NE(browser.page().find(c.page), std::string::npos) << browser.page();
  // A session token is kept exactly when the sign-in succeeded, so a failed attempt leaves none
  // behind.
  EXPECT_EQ(pc->kept_token().has_value(), c.signed_in);
  // The browser carried the challenge, never the verifier.
  const auto query = google.authorization();
  EXPECT_EQ(query.at("code_challenge_method"), "S256");
  // A SHA-256 hash has 32 bytes, and 256 bits at 6 bits a character make 43 base64url characters
  // without padding.
  EXPECT_EQ(query.at("code_challenge").size(), 43u);
  EXPECT_EQ(query.at("state").size(), 43u);
  EXPECT_EQ(query.at("response_type"), "code");
  EXPECT_EQ(query.at("prompt"), "select_account");
  // Only the start is fixed, since the listener's port can differ from run to run.
  EXPECT_TRUE(query.at("redirect_uri").starts_with("http://127.0.0.1:"));
}

// The page and the outcome can disagree: the browser already reads "Signed in." when a valid code
// arrives, while a missing or refused identity token turns up only in the later exchange. A denial
// by the user leaves no error, but another provider error is shown with its code.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleSignIn,
    ::testing::Values(GoogleCase{"signs_in", GoogleMode::Code, true, std::nullopt, "Signed in. You can close this tab"},
                      // A redirect from another attempt is answered and ignored: the wait goes on
                      // (here until its short limit) instead of ending the user's sign-in.
                      GoogleCase{"wrong_state_is_ignored", GoogleMode::WrongState, false, std::nullopt,
                                 "This sign-in page is from an earlier attempt."},
                      GoogleCase{"denied_is_a_cancel", GoogleMode::Denied, false, std::nullopt,
                                 "Sign-in was not completed."},
                      GoogleCase{"provider_error", GoogleMode::ProviderError, false,
                                 "Google sign-in failed (server_error).", "Sign-in was not completed."},
                      GoogleCase{"no_identity_token", GoogleMode::NoIdToken, false,
                                 "Google didn't return an identity token.", "Signed in."},
                      GoogleCase{"service_refuses_the_token", GoogleMode::ForeignAudience, false,
                                 "The sign-in was rejected: The identity token was refused: the token was issued to "
                                 "another client.",
                                 "Signed in."},
                      GoogleCase{"a_token_refused_for_its_time_points_at_the_clock", GoogleMode::Expired, false,
                                 "The sign-in was rejected: The identity token was refused: the token has expired. "
                                 "Check that this computer's date and time are right.",
                                 "Signed in."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudSignIn, WithGoogleStartsTheFirstSync) {
  FakeGoogle google(GoogleMode::Code, signer());
  auto pc = pc_for(google.origin());
  pc->seal({conn("A1", "alpha.example")});
  ScriptedBrowser browser;
  pc->start(browser.opener());
  const Json snapshot = pc->sync->sign_in("google");
  EXPECT_EQ(snapshot["email"], subject_ + "@example.test");
  EXPECT_EQ(snapshot["provider"], "google");
  EXPECT_EQ(snapshot["status"]["kind"], "upToDate");  // the empty cloud received the vault
  // The service must hold the very bytes of the local vault, fetched with the session token that
  // this sign-in left behind.
  EXPECT_EQ(get_vault(*pc->kept_token())->body, pc->vault_bytes());
  EXPECT_EQ(google.token_form().at("grant_type"), "authorization_code");
  EXPECT_EQ(google.token_form().at("client_secret"), "installed-app-secret");
}

TEST_F(CloudSignIn, WithAppleGoesThroughTheServiceCallback) {
  auto pc = pc_for("http://127.0.0.1:9");
  // Names under `.invalid` never resolve, so this address cannot be reached; the opener below does
  // Apple's part itself.
  pc->options.providers.apple = "http://apple.invalid";
  // Declared outside the opener, which fills it, so that it can be joined after sign_in returns.
  std::thread apple;
  pc->start([this, &apple](const std::string& url) -> std::expected<void, std::string> {
    // Apple's part: take the nonce, hand the service a code whose token carries it, and post the
    // form to the service's callback, which sends the browser on to the listener.
    const QueryMap query = form_decode(url.substr(url.find('?') + 1));
    // The nonce comes from the URL the program opened, which ties the token to this attempt. The
    // times are set around the fixture's `now_`: issued 10 s ago, valid for another hour.
    const nlohmann::json claims{
        {"iss", "https://appleid.apple.com"}, {"aud", cloud::testing::kAppleClient}, {"sub", subject_},
        {"email", subject_ + "@apple.test"},  {"nonce", query.at("nonce")},          {"iat", now_.load() - 10},
        {"exp", now_.load() + 3600}};
    // The code must be known before the form is posted, because the callback leads the service to
    // exchange it.
    provider_->answer_code("apple-code", 200, nlohmann::json{{"id_token", apple_key_->sign(claims)}}.dump());
    // Runs on its own thread so that the opener can return. `state` is copied, since `query` is
    // gone by the time the thread uses it.
    apple = std::thread([this, state = query.at("state")] {
      auto res = client().Post("/auth/apple/callback", form_encode({{"state", state}, {"code", "apple-code"}}),
                               "application/x-www-form-urlencoded");
      // The 303 is followed by hand with a GET that reaches the program's listener; on any other
      // status nobody visits it.
      if (res && res->status == 303) ScriptedBrowser::visit(res->get_header_value("Location"));
    });
    return {};
  });
  const Json snapshot = pc->sync->sign_in("apple");
  // The thread is empty if the opener was never called, and joining it then would throw.
  if (apple.joinable()) apple.join();
  EXPECT_EQ(snapshot["signedIn"], true) << snapshot.dump();
  EXPECT_EQ(snapshot["provider"], "apple");
  EXPECT_EQ(snapshot["email"], subject_ + "@apple.test");
}

TEST_F(CloudSignIn, AnUnknownProviderOpensNothing) {
  auto pc = pc_for("http://127.0.0.1:9");
  ScriptedBrowser browser;
  pc->start(browser.opener());
  // Provider names are compared with their case: `google` is known, `Google` is not.
  const Json snapshot = pc->sync->sign_in("Google");
  EXPECT_EQ(snapshot["lastError"], "Unknown sign-in provider Google.");
  EXPECT_EQ(snapshot["status"], Json({{"kind", "signedOut"}}));
  EXPECT_TRUE(browser.opened_.empty());
}

TEST_F(CloudSignIn, ABrowserThatCannotOpenSaysWhy) {
  auto pc = pc_for("http://127.0.0.1:9");
  // The opener's own text must reach the user behind a fixed lead, and the attempt ends without
  // waiting for a redirect.
  pc->start([](const std::string&) -> std::expected<void, std::string> { return std::unexpected("no display"); });
  EXPECT_EQ(pc->sync->sign_in("google")["lastError"], "Couldn't open the browser: no display");
}

// A second sign-in ends the one still waiting, which then leaves the state to the newer attempt.
TEST_F(CloudSignIn, ANewerAttemptEndsTheWaitingOne) {
  FakeGoogle google(GoogleMode::Code, signer());
  auto pc = pc_for(google.origin());
  pc->seal({conn("A1", "alpha.example")});
  // Tells the test that the first attempt has got as far as the browser; a second one started
  // earlier might overtake it.
  std::promise<void> first_opened;
  ScriptedBrowser browser;
  // A plain int is enough: the first increment comes before set_value, and the second attempt
  // starts only after the wait on it.
  int opens = 0;
  pc->start([&](const std::string& url) -> std::expected<void, std::string> {
    if (++opens == 1) {
      first_opened.set_value();  // this browser window is never finished
      return {};
    }
    return browser.opener()(url);
  });
  auto first = std::async(std::launch::async, [&] { return pc->sync->sign_in("google"); });
  first_opened.get_future().wait();
  const Json second = pc->sync->sign_in("google");
  // Returns soon only because the second attempt ended this one; its own redirect never comes.
  const Json ended = first.get();

  EXPECT_EQ(ended["lastError"], nullptr);
  EXPECT_EQ(second["signedIn"], true);
  EXPECT_EQ(second["lastError"], nullptr);
  // Read again after both attempts are over, to show that the older one did not overwrite the
  // newer one's result on its way out.
  EXPECT_EQ(pc->sync->snapshot()["signedIn"], true);
}

// Cancelled while waiting for the browser: no error, the earlier state back, the port closed.
TEST_F(CloudSignIn, CancelledWhileWaitingEndsQuietlyAndClosesThePort) {
  auto pc = pc_for("http://127.0.0.1:9");
  // Carries the opened URL to the test thread. It can be set only once, so a second open would
  // throw.
  std::promise<std::string> opened;
  pc->start([&opened](const std::string& url) -> std::expected<void, std::string> {
    opened.set_value(url);
    return {};
  });
  auto attempt = std::async(std::launch::async, [&] { return pc->sync->sign_in("google"); });
  // Waits for the URL, so the cancel below meets an attempt that is already under way.
  const std::string url = opened.get_future().get();
  // The listener's address is taken from the program's own request, as its port is not known
  // beforehand.
  const std::string listener = form_decode(url.substr(url.find('?') + 1)).at("redirect_uri");
  pc->sync->cancel_sign_in();
  const Json snapshot = attempt.get();
  EXPECT_EQ(snapshot["lastError"], nullptr);
  EXPECT_EQ(snapshot["status"], Json({{"kind", "signedOut"}}));
  // A late redirect must find the port closed; a page of any kind would mean that the listener is
  // still there.
  EXPECT_EQ(ScriptedBrowser::visit(listener + "?state=late&code=late"), "(no answer)");
}

}  // namespace
}  // namespace orvane::cloudsync
