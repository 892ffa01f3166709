#pragma once
// The command line of orvane-cloud, read into settings without touching anything.
#include <expected>
#include <string>
#include <vector>

#include "cloud_service.hpp"
#include "http_edge.hpp"

namespace orvane::cloud {

struct Options {
  std::string data_dir = ".";  // the SQLite file lives here unless a PostgreSQL URL is given
  std::string postgres_url;
  std::size_t postgres_connections = 8;
  EdgeOptions edge;
  ServiceSettings service;
  bool help = false;
};

// `args` without the program name. `env` answers ORVANE_CLOUD_APPLE_CLIENT_SECRET and
// ORVANE_CLOUD_POSTGRES (kept off the command line, where every user of the machine can read it).
using EnvLookup = std::string (*)(const char* name);
std::expected<Options, std::string> parse_options(const std::vector<std::string>& args, EnvLookup env);

// What --help prints.
std::string usage();

}  // namespace orvane::cloud
