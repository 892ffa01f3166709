#include "ssh/password_helper.hpp"

#include <iostream>

#include "lib/text/white_space.hpp"
#include "ssh/first_use.hpp"
#include "ssh/helper_output.hpp"
#include "ssh/stored_secret.hpp"
#include "ssh/terminal_prompt.hpp"

namespace orvane::ssh {

namespace {

// Only ASCII letters can lower-case into the ASCII words looked for (U+212A KELVIN SIGN gives
// "k", which none of them holds), so ASCII folding finds exactly what full folding would.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void write_line(std::ostream& out, std::string_view text) {
  try {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
    out.flush();
  } catch (...) {
    // The client went away; the answer is simply lost.
  }
}

int answer_with(std::ostream& out, const std::optional<credentials::SecretText>& answer) {
  if (!answer) return 1;
  write_line(out, answer->view());
  return 0;
}

}  // namespace

AskpassCall askpass_call(std::string askpass_id, std::string prompt, const Environment& env) {
  AskpassCall call{std::move(askpass_id), std::move(prompt), std::nullopt, env.get(kAskpassTokenVariable).value_or("")};
  auto destination = env.get(kAskpassDestinationVariable);
  auto key = env.get(kAskpassKeyVariable);
  if (destination && !key) call.scope = SecretScope{SecretScope::Kind::Password, *destination};
  if (key && !destination) call.scope = SecretScope{SecretScope::Kind::KeyPassphrase, *key};
  return call;
}

int run_password_helper(const AskpassCall& call, HelperPorts& ports, std::ostream& out, std::ostream& err) {
  std::string lower = ascii_lower(call.prompt);
  if (lower.find("yes/no") != std::string::npos) {
    bool yes = ports.asker.ask_yes_no(text::trim_white_space(call.prompt), kAskpassCaption);
    write_line(out, yes ? "yes" : "no");
    return 0;
  }
  if (lower.find("password") == std::string::npos && lower.find("passphrase") == std::string::npos) return 1;

  if (call.scope && prompt_asks_for(call.prompt, *call.scope)) {
    auto secret = connection_secret(ports.secrets, call.askpass_id);
    if (!secret) {
      // ssh shows the helper's standard error in the terminal: say why the user is asked.
      write_line(err, std::string(kKeyringUnreachable) + " (" + secret.error().text + ")");
      return answer_with(out, ports.ask_user(call.prompt));
    }
    if (!*secret) return 1;
    // Claimed only once the secret is at hand, so a keyring hiccup does not use up the launch.
    if (ports.claim_first_use(call.token)) return answer_with(out, *secret);
  }
  // Not this connection's question, or its secret was already tried: the user decides.
  return answer_with(out, ports.ask_user(call.prompt));
}

int password_helper_main(std::string_view askpass_id, std::string_view prompt, credentials::CredentialStore& secrets,
                         YesNoAsker& asker) {
  prepare_helper_output();
  const Environment& env = process_environment();
  AskpassCall call = askpass_call(std::string(askpass_id), std::string(prompt), env);
  HelperPorts ports{secrets, asker,
                    [&env](std::string_view token) { return claim_first_use(token, first_use_folder(env)); },
                    ask_on_terminal};
  return run_password_helper(call, ports, std::cout, std::cerr);
}

}  // namespace orvane::ssh
