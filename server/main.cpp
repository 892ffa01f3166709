// orvane-cloud: serves the vault sync of Orvane over HTTP(S), storing in SQLite or PostgreSQL.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "http_edge.hpp"
#include "options.hpp"
#include "postgres_store.hpp"
#include "sqlite_store.hpp"

namespace {

std::string env_lookup(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// SIGINT and SIGTERM, blocked in every thread (before the first one starts) and taken by sigwait.
sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

int serve(const orvane::cloud::Options& options) {
  using namespace orvane::cloud;
  std::unique_ptr<CloudStore> store;
  if (!options.postgres_url.empty()) {
    store = std::make_unique<PostgresStore>(options.postgres_url, options.postgres_connections);
    std::clog << "orvane-cloud: storing in PostgreSQL\n";
  } else {
    const std::filesystem::path file = std::filesystem::path(options.data_dir) / "orvane-cloud.sqlite3";
    std::filesystem::create_directories(options.data_dir);
    store = std::make_unique<SqliteStore>(file);
    std::clog << "orvane-cloud: storing in " << file.string() << '\n';
  }
  HttpProviderClient providers(std::chrono::seconds(10));
  CloudService service(*store, providers, options.service, unix_now);
  EdgeOptions edge_options = options.edge;
  edge_options.log = &std::clog;
  HttpEdge edge(service, edge_options);

  // SIGINT and SIGTERM stop the server from a thread of its own, never inside a signal handler.
  std::thread([&edge] {
    const sigset_t signals = stop_signals();
    int signal = 0;
    sigwait(&signals, &signal);
    std::clog << "orvane-cloud: stopping\n";
    while (!edge.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    edge.stop();
  }).detach();

  const int port = edge.bind();
  if (port < 0) {
    std::cerr << "orvane-cloud: couldn't listen on " << options.edge.host << ':' << options.edge.port << '\n';
    return 1;
  }
  const bool tls = !options.edge.cert_file.empty();
  std::clog << "orvane-cloud: listening on " << (tls ? "https://" : "http://") << options.edge.host << ':' << port
            << std::endl;
  return edge.run() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that goes away mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = orvane::cloud::parse_options(args, [](const char* name) { return env_lookup(name); });
    if (!options) {
      std::cerr << "orvane-cloud: " << options.error() << '\n';
      return 2;
    }
    if (options->help) {
      std::cout << orvane::cloud::usage();
      return 0;
    }
    return serve(*options);
  } catch (const std::exception& e) {
    std::cerr << "orvane-cloud: " << e.what() << '\n';
    return 1;
  } catch (...) {
    return 1;
  }
}
