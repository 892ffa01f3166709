/*
 * Turns the argument list into one Options value or one error text, stopping at the first argument
 * it can't accept. parse_options reads the environment first and then walks the arguments in name
 * and value pairs, handing text to small helpers that check numbers, listen addresses, lists and
 * URLs. Rules that tie two settings together run after the loop, so the order of the options
 * doesn't matter to them. The caller acts on the help flag and prints the error.
 */
#include "options.hpp"

#include <charconv>

namespace orvane::cloud {
namespace {

std::expected<long long, std::string> number(const std::string& name, const std::string& text, long long min,
                                             long long max) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that isn't part of the number, so the end check is
  // what refuses "12abc"; empty text and values too large for long long come back through ec.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::unexpected(name + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                           ", not \"" + text + "\".");
  }
  return value;
}

// Empty pieces are dropped: "a,,b" gives "a" and "b", and empty text gives an empty list.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    auto part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) parts.push_back(std::move(part));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// "host:port", "[v6]:port" or ":port".
std::expected<void, std::string> read_listen(const std::string& text, EdgeOptions& edge) {
  // The last colon is the separator, because an IPv6 host has colons of its own: "[::1]:9000"
  // splits into "[::1]" and "9000", and the brackets then come off.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::unexpected("--listen needs HOST:PORT, not \"" + text + "\".");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port = number("--listen", text.substr(colon + 1), 0, 65535);
  // edge is written only after the port has passed, so a refused address leaves it unchanged.
  if (!port) return std::unexpected(port.error());
  // ":8787" means every IPv4 interface, unlike leaving --listen out, which keeps the default host.
  edge.host = host.empty() ? "0.0.0.0" : host;
  edge.port = static_cast<int>(*port);
  return {};
}

std::string trim_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::expected<Options, std::string> parse_options(const std::vector<std::string>& args, EnvLookup env) {
  Options options;
  // A null env is allowed and skips both variables. This runs before the arguments, so --postgres
  // replaces the value from the environment.
  if (env) {
    options.service.apple.client_secret = env("ORVANE_CLOUD_APPLE_CLIENT_SECRET");
    options.postgres_url = env("ORVANE_CLOUD_POSTGRES");
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (!name.starts_with("--")) return std::unexpected("Unknown argument \"" + name + "\". See --help.");
    if (i + 1 >= args.size()) return std::unexpected(name + " needs a value.");
    // The next argument is taken as the value even when it starts with dashes, and ++i keeps the
    // loop from reading it again as a name.
    const std::string& value = args[++i];
    auto& service = options.service;
    auto& edge = options.edge;
    // Starts as a success; each numeric branch assigns its own result and returns on error before
    // reading *n.
    std::expected<long long, std::string> n{0};
    if (name == "--listen") {
      if (auto ok = read_listen(value, edge); !ok) return std::unexpected(ok.error());
    } else if (name == "--data") {
      options.data_dir = value;
    } else if (name == "--postgres") {
      options.postgres_url = value;
    } else if (name == "--postgres-connections") {
      if (!(n = number(name, value, 1, 256))) return std::unexpected(n.error());
      options.postgres_connections = static_cast<std::size_t>(*n);
    } else if (name == "--cert") {
      edge.cert_file = value;
    } else if (name == "--key") {
      edge.key_file = value;
    } else if (name == "--threads") {
      if (!(n = number(name, value, 1, 1024))) return std::unexpected(n.error());
      edge.threads = static_cast<std::size_t>(*n);
    } else if (name == "--timeout") {
      if (!(n = number(name, value, 1, 3600))) return std::unexpected(n.error());
      edge.timeout = std::chrono::seconds(*n);
    } else if (name == "--max-vault-bytes") {
      if (!(n = number(name, value, 1024, 1LL << 30))) return std::unexpected(n.error());
      service.max_vault_bytes = static_cast<std::size_t>(*n);
    } else if (name == "--session-days") {
      if (!(n = number(name, value, 1, 3650))) return std::unexpected(n.error());
      // 180 days become 15552000 seconds, and the upper bound of 3650 days gives 315360000.
      service.session_seconds = *n * 24 * 3600;
    } else if (name == "--public-url") {
      service.public_url = trim_slashes(value);
    } else if (name == "--google-client-id") {
      service.google.client_id = value;
    } else if (name == "--google-issuers") {
      service.google.issuers = split_commas(value);
    } else if (name == "--google-jwks-url") {
      service.google.jwks_url = value;
    } else if (name == "--apple-client-id") {
      service.apple.client_id = value;
    } else if (name == "--apple-token-url") {
      service.apple.token_url = value;
    } else if (name == "--apple-jwks-url") {
      service.apple.jwks_url = value;
    } else if (name == "--apple-issuer") {
      service.apple.issuer = value;
    } else {
      return std::unexpected("Unknown option \"" + name + "\". See --help.");
    }
  }
  // Unequal emptiness means exactly one of the two was given; both or neither passes.
  if (options.edge.cert_file.empty() != options.edge.key_file.empty()) {
    return std::unexpected(std::string("HTTPS needs both --cert and --key."));
  }
  // The secret comes only from env, so a null env combined with --apple-client-id ends here too.
  if (!options.service.apple.client_id.empty() && options.service.apple.client_secret.empty()) {
    return std::unexpected(std::string("Apple sign-in needs ORVANE_CLOUD_APPLE_CLIENT_SECRET in the environment."));
  }
  return options;
}

// The defaults in this text are typed by hand, so a default changed in the settings must be
// changed here as well.
std::string usage() {
  return R"(orvane-cloud: the sync service for Orvane's vault.

  --listen HOST:PORT          address to serve on (default 127.0.0.1:8787)
  --data DIR                  folder of the SQLite database orvane-cloud.sqlite3 (default .)
  --postgres URL              use PostgreSQL instead (libpq URL or key=value text; or set
                              ORVANE_CLOUD_POSTGRES, which keeps a password off the command line)
  --postgres-connections N    connections to PostgreSQL (default 8)
  --cert FILE --key FILE      serve HTTPS with this certificate chain and key (PEM)
  --threads N                 requests served at once (default 16)
  --timeout SECONDS           per read and write on a connection (default 10)
  --max-vault-bytes N         largest vault accepted (default 16777216)
  --session-days N            how long a session lasts (default 180)
  --public-url URL            this service's address as browsers see it (for Apple's redirect)
  --google-client-id ID       the program's Google OAuth client id (Google sign-in is off without it)
  --google-issuers A,B        accepted issuers (default https://accounts.google.com,accounts.google.com)
  --google-jwks-url URL       Google's key set (default https://www.googleapis.com/oauth2/v3/certs)
  --apple-client-id ID        the Apple services identifier (Apple sign-in is off without it); the
                              client secret comes from ORVANE_CLOUD_APPLE_CLIENT_SECRET
  --apple-token-url URL       default https://appleid.apple.com/auth/token
  --apple-jwks-url URL        default https://appleid.apple.com/auth/keys
  --apple-issuer ISS          default https://appleid.apple.com
)";
}

}  // namespace orvane::cloud
