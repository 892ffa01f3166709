#include "ssh/launch_command.hpp"

#include "lib/text/white_space.hpp"

namespace orvane::ssh {

namespace {

AuthKind auth_of(vault::AuthKind kind) {
  switch (kind) {
    case vault::AuthKind::Password: return AuthKind::Password;
    case vault::AuthKind::IdentityFile: return AuthKind::IdentityFile;
    case vault::AuthKind::Automatic: break;
  }
  return AuthKind::Automatic;
}

SshTarget target_of(const vault::Connection& c) {
  return SshTarget{c.id, c.host, c.port, c.user, auth_of(c.auth), c.identity_file, c.extra_arguments};
}

// What the stored secret of the connection may answer; nothing when that cannot be told.
std::optional<SecretScope> secret_scope(const SshTarget& target, const LaunchInputs& in,
                                        const LaunchPlatform& platform) {
  if (target.auth == AuthKind::IdentityFile) return key_passphrase_scope(target, in.key_paths);
  if (target.auth != AuthKind::Password || !platform.client_config) return std::nullopt;
  auto config = platform.client_config(in.client, ssh_arguments(target, in.keep_alive, in.key_paths));
  if (!config) return std::nullopt;
  auto destination = prompt_destination_from_config(*config);
  if (!destination) return std::nullopt;
  return SecretScope{SecretScope::Kind::Password, *destination};
}

std::optional<std::string> unusable(const vault::Connection& c) {
  if (text::trim_white_space(c.host).empty() || c.port < 1 || c.port > 65535) return std::string(kNoHost);
  // A vault file from elsewhere may carry a host or user that ssh would take for an option.
  if (auto refused = destination_refusal(c.host, c.user)) return std::string(*refused);
  return std::nullopt;
}

}  // namespace

std::expected<SshLaunchSpec, std::string> connection_launch(vault::VaultStore& vault,
                                                            credentials::CredentialStore& credentials,
                                                            bridge::EventSink& events, const LaunchRequest& request,
                                                            const LaunchPlatform& platform) {
  auto launched = vault.record_launch(request.id, unusable, events);
  if (!launched) return std::unexpected(launched.error());

  // The account is the id exactly as stored: the vault keeps ids upper-cased. When the keyring
  // cannot say, no helper is set up and ssh asks for the password in the terminal itself.
  bool has_secret = credentials.secret_exists(credentials::kSshService, launched->id).value_or(false);

  LaunchInputs in;
  in.cols = request.cols;
  in.rows = request.rows;
  in.keep_alive = request.keep_alive;
  in.has_secret = has_secret;
  in.askpass_program = platform.askpass_program();
  in.client = platform.client_path();
  in.key_paths = KeyPathContext{platform.home(), native_path_style(), platform.path_exists};
  SshTarget target = target_of(*launched);
  if (has_secret && in.askpass_program) {
    in.secret_scope = secret_scope(target, in, platform);
    if (platform.new_token) in.launch_token = platform.new_token();
  }
  return build_launch_spec(target, in);
}

void register_ssh_commands(bridge::Registry& registry, vault::VaultStore& vault,
                           credentials::CredentialStore& credentials, bridge::EventSink& events,
                           LaunchPlatform platform) {
  registry.add(
      "connection_launch", bridge::Runs::Task,
      [&vault, &credentials, &events, platform = std::move(platform)](const bridge::Args& args,
                                                                      const bridge::CallContext&) -> bridge::Result {
        LaunchRequest request{args.string("id"), args.u16("cols"), args.u16("rows"), args.boolean("keepAlive")};
        auto spec = connection_launch(vault, credentials, events, request, platform);
        if (!spec) return std::unexpected(spec.error());
        return spec->to_json();
      });
}

}  // namespace orvane::ssh
