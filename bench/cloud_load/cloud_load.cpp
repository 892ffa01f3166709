// Load on a running orvane-cloud: N client threads, each with its own account and keep-alive
// connection, measure requests per second and latency percentiles for
//   GET /vault answered 304 (If-None-Match names the held version), and
//   PUT /vault with a 64 KiB body (each upload names the version the previous one returned).
// It starts the server itself (the path given), with a loopback key set to sign in against:
//   cloud_load ORVANE_CLOUD_BINARY [--postgres CONNINFO] [--threads 50] [--requests 200]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

// posix_spawn takes the child's environment as an argument, so the server is started with this
// process's own variables.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Base64 for the parts of a token: URL alphabet and no padding. The buffer holds four characters
// for each started group of three bytes, plus the NUL that EVP_EncodeBlock appends. Two bytes need
// 4 * ((2 + 2) / 3) + 1 = 5; the call returns 4, and dropping one '=' leaves 3 characters.
std::string b64url(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so it has to be cut here, before the padding is looked
  // for at the end.
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

// Reads one number of the RSA key as big-endian bytes without leading zeros, the form a JWK
// carries. The public exponent 65537 becomes the bytes 1, 0, 1 and so "AQAB". OpenSSL allocates
// the BIGNUM because bn starts as null, and it is freed here.
std::string bn_param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(bn);
  return b64url(bytes);
}

// Builds a compact token: header, claims and signature, each base64url and joined by dots. The
// signature covers the encoded text of the first two parts, so they must not be re-encoded
// afterwards. The "kid" has to equal the one in the key set that main publishes.
std::string sign_rs256(EVP_PKEY* key, const json& claims) {
  const std::string input = b64url(json{{"alg", "RS256"}, {"kid", "bench"}}.dump()) + "." + b64url(claims.dump());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t size = 0;
  EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key);
  // With a null buffer this call only reports the largest signature size, 256 bytes for a 2048-bit
  // key; the second call signs.
  EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  std::string signature(size, '\0');
  EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                 reinterpret_cast<const unsigned char*>(input.data()), input.size());
  // The second call sets size to the length really written, which the string must match before it
  // is encoded.
  signature.resize(size);
  return input + "." + b64url(signature);
}

// "N" with the double quotes (appended: GCC 12 warns falsely about "\"" + std::string at -O3).
std::string quoted(std::int64_t version) {
  std::string tag(1, '"');
  tag += std::to_string(version);
  tag += '"';
  return tag;
}

// Binds to port 0, so the kernel picks an unused loopback port, reads the choice back with
// getsockname and closes the socket so that the server can bind there. The result is in host byte
// order.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Results of one measure() run over all threads together. A request that failed is counted in
// failures and still has its time in the rate and the percentiles.
struct Figures {
  double per_second = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  int failures = 0;
};

// Runs `request` `count` times on each of `threads` threads; the request returns whether it got
// the expected answer.
template <typename Request>
Figures measure(int threads, int count, Request request) {
  // One list per thread, so that recording a time needs no lock. The outer vector has its full
  // size before the first thread starts and is not resized while they run.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest may be captured by
    // reference since all workers are joined before this function returns.
    workers.emplace_back([&, t] {
      auto& mine = latencies[static_cast<std::size_t>(t)];
      for (int i = 0; i < count; ++i) {
        const auto begin = Clock::now();
        if (!request(t)) ++failures;
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // Wall time from before the first thread starts until the last one ends, so the rate is that of
  // all clients at once, not a sum of separate rates.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Figures figures;
  figures.per_second = static_cast<double>(all.size()) / seconds;
  // The percentiles are entries of the sorted list, with no interpolation. 50 threads with 200
  // requests give 10,000 samples, so p50 is entry 5,000 and p99 is entry 9,900.
  figures.p50_ms = all[all.size() / 2];
  figures.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  figures.failures = failures;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cloud_load ORVANE_CLOUD_BINARY [--postgres CONNINFO] [--threads N] [--requests N]\n");
    return 2;
  }
  const std::string binary = argv[1];
  std::string postgres;
  int threads = 50;
  int requests = 200;
  // Options come as name and value pairs. An unknown name is skipped with its value, and a last
  // name without a value is not read.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--postgres") postgres = argv[i + 1];
    if (name == "--threads") threads = std::atoi(argv[i + 1]);
    if (name == "--requests") requests = std::atoi(argv[i + 1]);
  }

  // The identity provider: one RSA key published on 127.0.0.1.
  EVP_PKEY* key = EVP_RSA_gen(2048);
  // The key set is an object whose "keys" is an array of one key. Only the public modulus and
  // exponent go into it.
  const json jwks{{"keys",
                   {{{"kty", "RSA"},
                     {"kid", "bench"},
                     {"alg", "RS256"},
                     {"n", bn_param(key, OSSL_PKEY_PARAM_RSA_N)},
                     {"e", bn_param(key, OSSL_PKEY_PARAM_RSA_E)}}}}};
  httplib::Server provider;
  provider.Get("/keys", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(jwks.dump(), "application/json");
  });
  // Binding comes before the thread starts because the port is needed for the server's arguments
  // below.
  const int provider_port = provider.bind_to_any_port("127.0.0.1");
  std::thread provider_thread([&] { provider.listen_after_bind(); });

  // The server under load, in a folder of its own.
  const auto folder = std::filesystem::temp_directory_path() / ("orvane-cloud-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const int port = free_port();
  // Owns the text that argv_server points into, so it must not change once those pointers have
  // been taken.
  std::vector<std::string> args{binary,
                                "--listen",
                                "127.0.0.1:" + std::to_string(port),
                                "--threads",
                                std::to_string(threads + 14),
                                "--google-client-id",
                                "bench",
                                "--google-jwks-url",
                                "http://127.0.0.1:" + std::to_string(provider_port) + "/keys"};
  if (postgres.empty()) {
    args.insert(args.end(), {"--data", folder.string()});
  } else {
    args.insert(args.end(), {"--postgres", postgres, "--postgres-connections", "16"});
  }
  std::vector<char*> argv_server;
  for (auto& arg : args) argv_server.push_back(arg.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv_server.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the server's stderr goes to the log; its stdout stays shared with this program. The
  // folder must exist by now.
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t server = 0;
  if (posix_spawn(&server, binary.c_str(), &actions, nullptr, argv_server.data(), environ) != 0) {
    std::fprintf(stderr, "couldn't start %s\n", binary.c_str());
    return 1;
  }
  // Failures from here on are thrown, so that the server is stopped and the folder removed below
  // whatever happens.
  int exit_code = 0;
  try {
    bool up = false;
    // Tries up to 500 times with 10 ms between tries, so about five seconds when connections are
    // refused at once. A request without a token is expected to get 401, which shows that the
    // server is answering.
    for (int i = 0; i < 500 && !up; ++i) {
      httplib::Client probe("127.0.0.1", port);
      auto res = probe.Get("/vault");
      up = res && res->status == 401;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!up) throw std::runtime_error("the server did not come up (see " + (folder / "server.log").string() + ")");

    // One account, session and vault per thread.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Makes the subjects new for each run, so that a PostgreSQL database kept from an earlier run
    // has no vault for them and the first upload can name version 0.
    const std::string stamp = std::to_string(now) + "-" + std::to_string(::getpid());
    std::vector<std::string> tokens;
    // Entry t is used by worker t alone, as are tokens[t] and clients[t], so the measured requests
    // share no client state and need no lock.
    std::vector<std::int64_t> versions(static_cast<std::size_t>(threads), 0);
    std::vector<std::unique_ptr<httplib::Client>> clients;
    const std::string body(64 * 1024, 'v');
    for (int t = 0; t < threads; ++t) {
      clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
      clients.back()->set_keep_alive(true);
      const json claims{{"iss", "https://accounts.google.com"},
                        {"aud", "bench"},
                        {"sub", "bench-" + stamp + "-" + std::to_string(t)},
                        {"iat", now},
                        {"exp", now + 3600}};
      // Sign-in and first upload run one after another before any measuring, so their cost stays
      // out of the figures.
      auto res = clients.back()->Post("/auth/google",
                                      json{{"deviceName", "bench"}, {"idToken", sign_rs256(key, claims)}}.dump(),
                                      "application/json");
      if (!res || res->status != 200) throw std::runtime_error("sign-in failed");
      tokens.push_back(json::parse(res->body)["token"]);
      res = clients.back()->Put("/vault",
                                {{"Authorization", "Bearer " + tokens.back()},
                                 {"If-Match", "\"0\""},
                                 {"X-Vault-Encryption", "passphrase-v1"}},
                                body, "application/octet-stream");
      if (!res || res->status != 200) throw std::runtime_error("first upload failed");
      // The first upload is taken to have made version 1, which the GET requests then name as the
      // version they hold.
      versions[static_cast<std::size_t>(t)] = 1;
    }

    // Nothing is uploaded during this run, so the version each client names stays current and 304
    // is the expected answer throughout.
    const auto get = measure(threads, requests, [&](int t) {
      const auto i = static_cast<std::size_t>(t);
      auto res =
          clients[i]->Get("/vault", {{"Authorization", "Bearer " + tokens[i]}, {"If-None-Match", quoted(versions[i])}});
      return res && res->status == 304;
    });
    // A quarter as many requests as for GET: with the defaults 50 per thread, 2,500 uploads in
    // all.
    const auto put = measure(threads, requests / 4, [&](int t) {
      const auto i = static_cast<std::size_t>(t);
      auto res = clients[i]->Put("/vault",
                                 {{"Authorization", "Bearer " + tokens[i]},
                                  {"If-Match", quoted(versions[i])},
                                  {"X-Vault-Encryption", "passphrase-v1"}},
                                 body, "application/octet-stream");
      if (!res || res->status != 200) return false;
      // The next upload of this thread must name the version just made. After a failed upload the
      // old number is kept and named again.
      versions[i] = json::parse(res->body)["version"];
      return true;
    });
    const char* store = postgres.empty() ? "SQLite" : "PostgreSQL";
    std::printf("%-10s %-26s %9s %8s %8s %8s\n", "store", "request", "req/s", "p50 ms", "p99 ms", "failed");
    std::printf("%-10s %-26s %9.0f %8.2f %8.2f %8d\n", store, "GET /vault -> 304", get.per_second, get.p50_ms,
                get.p99_ms, get.failures);
    std::printf("%-10s %-26s %9.0f %8.2f %8.2f %8d\n", store, "PUT /vault 64 KiB -> 200", put.per_second, put.p50_ms,
                put.p99_ms, put.failures);
    exit_code = get.failures + put.failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cloud_load: %s\n", e.what());
    exit_code = 1;
  }
  ::kill(server, SIGTERM);
  // Waiting for the server to end comes before its folder is removed, since its log and perhaps
  // its data are there.
  int status = 0;
  ::waitpid(server, &status, 0);
  // Makes listen_after_bind return; without it the join below would wait forever.
  provider.stop();
  provider_thread.join();
  EVP_PKEY_free(key);
  std::filesystem::remove_all(folder);
  return exit_code;
}
