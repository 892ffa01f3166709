/*
 * Turns a saved connection into the command, arguments and environment of one client process,
 * without starting it. build_launch_spec takes the arguments from ssh_arguments and the
 * environment from ssh_environment, and to_json renders the result for the bridge.
 * destination_refusal is a separate check that the builder doesn't make, so callers run it
 * beforehand.
 */
#include "ssh/launch_spec.hpp"

#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"
#include "ssh/extra_arguments.hpp"

namespace orvane::ssh {

namespace {

constexpr int kDefaultPort = 22;
constexpr int kKeepAliveSeconds = 30;
constexpr std::string_view kForwardedVariables[] = {"COLORTERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION"};

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool starts_like_option(std::string_view field) { return text::trim_white_space(field).starts_with('-'); }

}  // namespace

std::optional<std::string_view> destination_refusal(std::string_view host, std::string_view user) {
  // The host is tested first, so its message wins when both fields start with a dash.
  if (starts_like_option(host)) return kHostLooksLikeOption;
  if (starts_like_option(user)) return kUserLooksLikeOption;
  return std::nullopt;
}

bool overrides_keep_alive(std::string_view token) {
  // Lowering comes before the prefix loop so that -O is stripped like -o: "-O-o
  // serveraliveinterval 10" loses both prefixes, then the two spaces, and matches.
  std::string lower = ascii_lower(token);
  std::string_view rest = lower;
  while (rest.starts_with("-o")) rest.remove_prefix(2);
  while (!rest.empty()) {
    auto d = text::decode_utf8(rest, 0);
    if (!text::is_white_space(d.value)) break;
    rest.remove_prefix(d.length);
  }
  return rest.starts_with("serveraliveinterval");
}

std::vector<std::string> ssh_arguments(const SshTarget& target, bool keep_alive, const KeyPathContext& key_paths) {
  std::vector<std::string> extra = split_extra_arguments(target.extra_arguments);
  std::vector<std::string> args;

  bool overridden = false;
  for (const auto& token : extra) overridden = overridden || overrides_keep_alive(token);
  // The client keeps the first value it reads for an option, so a built-in interval placed here
  // would beat one in the extra tokens.
  if (keep_alive && !overridden) {
    args.insert(args.end(),
                {"-o", "ServerAliveInterval=" + std::to_string(kKeepAliveSeconds), "-o", "ServerAliveCountMax=3"});
  }
  for (auto name : kForwardedVariables) {
    args.emplace_back("-o");
    args.push_back("SendEnv=" + std::string(name));
  }
  if (target.port != kDefaultPort) args.insert(args.end(), {"-p", std::to_string(target.port)});
  switch (target.auth) {
    case AuthKind::Password:
      args.insert(args.end(),
                  {"-o", "PreferredAuthentications=password,keyboard-interactive", "-o", "PubkeyAuthentication=no"});
      break;
    case AuthKind::IdentityFile:
      if (!text::trim_white_space(target.identity_file).empty())
        args.insert(args.end(), {"-i", resolve_key_path(target.identity_file, key_paths)});
      break;
    case AuthKind::Automatic: break;
  }
  args.insert(args.end(), extra.begin(), extra.end());
  // The destination comes last because the client takes plain words after it as a remote command.
  args.push_back(target.user.empty() ? target.host : target.user + "@" + target.host);
  return args;
}

std::optional<SecretScope> key_passphrase_scope(const SshTarget& target, const KeyPathContext& key_paths) {
  if (target.auth != AuthKind::IdentityFile || text::trim_white_space(target.identity_file).empty())
    return std::nullopt;
  // Resolved by the same call as the -i argument, so the two paths agree.
  return SecretScope{SecretScope::Kind::KeyPassphrase, resolve_key_path(target.identity_file, key_paths)};
}

std::vector<std::pair<std::string, std::string>> ssh_environment(const SshTarget& target, const LaunchInputs& in) {
  std::vector<std::pair<std::string, std::string>> env{{"TERM", std::string(kTermType)}};
  bool helper_auth = target.auth == AuthKind::Password || target.auth == AuthKind::IdentityFile;
  const auto& scope = in.secret_scope;
  // A password scope needs password auth and a passphrase scope needs any other kind; helper_auth
  // then narrows that to key files.
  bool scope_fits = scope && !scope->subject.empty() &&
                    (scope->kind == SecretScope::Kind::Password) == (target.auth == AuthKind::Password);
  if (in.has_secret && helper_auth && in.askpass_program && scope_fits && !in.launch_token.empty()) {
    env.emplace_back("SSH_ASKPASS", *in.askpass_program);
    // Without "force", a client that has a terminal would prompt there instead of running the
    // helper.
    env.emplace_back("SSH_ASKPASS_REQUIRE", "force");
    env.emplace_back(std::string(kAskpassIdVariable), target.id);
    env.emplace_back(
        std::string(scope->kind == SecretScope::Kind::Password ? kAskpassDestinationVariable : kAskpassKeyVariable),
        scope->subject);
    env.emplace_back(std::string(kAskpassTokenVariable), in.launch_token);
  }
  return env;
}

SshLaunchSpec build_launch_spec(const SshTarget& target, const LaunchInputs& in) {
  return SshLaunchSpec{in.client, ssh_arguments(target, in.keep_alive, in.key_paths), ssh_environment(target, in),
                       in.cols, in.rows};
}

Json SshLaunchSpec::to_json() const {
  Json env_json = Json::object();
  for (const auto& [name, value] : env) env_json[name] = value;
  return Json{{"command", command}, {"args", args}, {"cwd", nullptr},
              {"env", env_json},    {"cols", cols}, {"rows", rows}};
}

}  // namespace orvane::ssh
