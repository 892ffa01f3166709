/*
 * Builds a complete service for each test: a fake provider, a SQLite or PostgreSQL store inside a
 * CountingStore, the CloudService and an HttpEdge serving on a loopback port from its own thread.
 * SetUp creates them in dependency order and TearDown takes the edge, service and store down in
 * reverse. The helpers then act as clients, signing tokens, signing in and moving vaults over real
 * HTTP, or sending raw bytes through a socket. The service's clock and the token claims both read
 * now_, so a test controls time in one place.
 */
#include "testing/service_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <random>

#include "crypto.hpp"
#include "postgres_store.hpp"
#include "sqlite_store.hpp"

namespace orvane::cloud::testing {
namespace {

// A cluster started by this process, stopped when the process ends.
class OwnCluster {
 public:
  OwnCluster() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      why_ = "no temporary folder";
      return;
    }
    // Set before the script runs, so the destructor issues a stop even when the start failed. It
    // stays empty only when no folder was made.
    folder_ = pattern;
    const std::string command = std::string(ORVANE_POSTGRES_CLUSTER_SCRIPT) + " start '" + folder_ + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    if (status != 0) {
      why_ = "the PostgreSQL test cluster did not start: " + output;
      return;
    }
    // The script's last line is the connection text.
    while (!output.empty() && output.back() == '\n') output.pop_back();
    // For output "starting\nhost=x" this keeps "host=x"; a single line is kept whole. An empty
    // conninfo_ is how callers learn that the start failed.
    conninfo_ = output.substr(output.rfind('\n') == std::string::npos ? 0 : output.rfind('\n') + 1);
  }
  ~OwnCluster() {
    if (folder_.empty()) return;
    const std::string command = std::string(ORVANE_POSTGRES_CLUSTER_SCRIPT) + " stop '" + folder_ + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the PostgreSQL test cluster did not stop\n");
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;
  const std::string& conninfo() const { return conninfo_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  std::string conninfo_;
  std::string why_;
};

// Whether `answer` holds a status line, headers and as many body bytes as Content-Length says.
bool whole_answer(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = answer.substr(0, end);
  // Header names are case-insensitive, so the head is lowered before the search.
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto length = head.find("\r\ncontent-length:");
  // The 17 skips "\r\ncontent-length:", and stoul passes over the blank after the colon. With the
  // head ending at 40 and a length of 5, the answer is whole at 49 bytes. Without the header, the
  // end of the headers is enough.
  const std::size_t body = length == std::string::npos ? 0 : std::stoul(head.substr(length + 17));
  return answer.size() >= end + 4 + body;
}

}  // namespace

// Polls for about five seconds at most and returns either way, so a caller that depends on the
// condition has to check it again.
void wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string store_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

void PrintTo(StoreKind kind, std::ostream* out) { *out << (kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL"); }

std::string postgres_conninfo(std::string& why) {
  // A non-empty variable wins and no cluster is started. Otherwise the static below starts one on
  // first use and shares it until the process ends; a failed start is remembered too, not retried.
  if (const char* given = std::getenv("ORVANE_TEST_POSTGRES"); given && *given) return given;
  static OwnCluster cluster;
  why = cluster.why();
  return cluster.conninfo();
}

void ServiceTest::SetUp() {
  // One key serves as both providers' key: each checks its own issuer and audience.
  static const SigningKey provider_key("provider-1");
  // The key is static, so these plain pointers stay valid for every test.
  google_key_ = &provider_key;
  apple_key_ = &provider_key;
  provider_ = std::make_unique<FakeProvider>();
  provider_->set_keys("google", key_set({google_key_}));
  provider_->set_keys("apple", key_set({apple_key_}));

  std::unique_ptr<CloudStore> inner;
  if (store_kind() == StoreKind::Postgres) {
    std::string why;
    const std::string conninfo = postgres_conninfo(why);
    if (conninfo.empty()) {
      const char* skip = std::getenv("ORVANE_SKIP_POSTGRES");
      // Without a database the test fails by default; only the value 1 turns that into a skip.
      // Both macros return from SetUp at once, leaving the later members unset.
      if (skip && std::string(skip) == "1") GTEST_SKIP() << why;
      FAIL() << why;
    }
    inner = std::make_unique<PostgresStore>(conninfo, 4);
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-cloud-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    inner = std::make_unique<SqliteStore>(folder_ / "cloud.sqlite3");
  }
  owned_store_ = std::make_unique<CountingStore>(std::move(inner));
  store_ = owned_store_.get();

  ServiceSettings settings;
  settings.max_vault_bytes = kTestMaxVault;
  settings.public_url = "https://cloud.test";
  settings.google.client_id = kGoogleClient;
  settings.google.jwks_url = provider_->url("/google/keys");
  settings.apple.client_id = kAppleClient;
  settings.apple.client_secret = "apple-secret";
  settings.apple.token_url = provider_->url("/apple/token");
  settings.apple.jwks_url = provider_->url("/apple/keys");
  providers_ = std::make_unique<HttpProviderClient>(std::chrono::seconds(5));
  // The service asks this function for the time, so changing now_ moves its clock without any
  // waiting.
  service_ = std::make_unique<CloudService>(*store_, *providers_, settings, [this] { return now_.load(); });
  EdgeOptions options;
  // No fixed port is asked for; the one bind() returns is kept in port_ for client() and
  // raw_exchange().
  options.port = 0;
  options.threads = 8;
  options.log = edge_log_;
  edge_ = std::make_unique<HttpEdge>(*service_, options);
  port_ = edge_->bind();
  ASSERT_GT(port_, 0);
  serving_ = std::thread([this] { edge_->run(); });
  wait_until([this] { return edge_->running(); });
}

// GoogleTest calls this even after SetUp failed or skipped, hence the checks. The serving thread
// must be joined before the edge goes, the edge refers to the service and the service to the
// store, and the store closes its database before the folder is deleted.
void ServiceTest::TearDown() {
  if (edge_) edge_->stop();
  if (serving_.joinable()) serving_.join();
  edge_.reset();
  service_.reset();
  owned_store_.reset();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

httplib::Client ServiceTest::client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(20));
  return client;
}

std::string ServiceTest::google_token(const std::string& subject, const nlohmann::json& claims) const {
  nlohmann::json all{{"iss", "https://accounts.google.com"},
                     {"aud", kGoogleClient},
                     {"sub", subject},
                     {"email", subject + "@example.test"},
                     {"email_verified", true},
                     {"iat", now_.load() - 10},
                     {"exp", now_.load() + 3600}};
  // Given claims replace defaults of the same name and leave the others: passing only an "exp" in
  // the past gives an otherwise valid but expired token.
  all.update(claims);
  return google_key_->sign(all);
}

std::string ServiceTest::sign_in(const std::string& subject, const std::string& device) {
  const nlohmann::json body{{"deviceName", device}, {"idToken", google_token(subject)}};
  auto res = client().Post("/auth/google", body.dump(), "application/json");
  EXPECT_TRUE(res && res->status == 200) << (res ? res->body : httplib::to_string(res.error()));
  // A failure is recorded but doesn't stop the test, and the caller gets an empty token.
  if (!res || res->status != 200) return "";
  return nlohmann::json::parse(res->body).at("token").get<std::string>();
}

httplib::Result ServiceTest::put_vault(const std::string& token, const std::string& if_match, const std::string& body) {
  httplib::Headers headers{{"Authorization", "Bearer " + token}, {"X-Vault-Encryption", "passphrase-v1"}};
  // The tag is sent as given, so the caller supplies the quotes; an empty string leaves the header
  // out altogether.
  if (!if_match.empty()) headers.emplace("If-Match", if_match);
  return client().Put("/vault", headers, body, "application/octet-stream");
}

httplib::Result ServiceTest::get_vault(const std::string& token, const std::string& if_none_match) {
  httplib::Headers headers{{"Authorization", "Bearer " + token}};
  if (!if_none_match.empty()) headers.emplace("If-None-Match", if_none_match);
  return client().Get("/vault", headers);
}

std::string ServiceTest::raw_exchange(const std::string& text) const {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
  // could end the test process. A failed connect or a short send returns an empty answer.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size())) {
    char buffer[4096];
    ssize_t n = 0;
    // Completeness is tested before each recv, so a connection the server keeps open doesn't block
    // once the answer is in. A close or an error ends the loop with whatever has arrived.
    while (!whole_answer(answer) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

// Tests on PostgreSQL share one database, so a random subject keeps one test's account apart from
// another's.
std::string ServiceTest::fresh_subject() { return "user-" + random_token().substr(0, 16); }

}  // namespace orvane::cloud::testing
