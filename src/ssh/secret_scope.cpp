/*
 * Decides whether a prompt is the question a stored secret may answer, and derives the user@host
 * name for such prompts from the client's printed configuration. Both work on plain text without
 * shared state, and the prompt has to repeat the subject byte for byte.
 */
#include "ssh/secret_scope.hpp"

namespace orvane::ssh {

namespace {

constexpr std::size_t kShownPathBytes = 100;

bool mentions_password(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("password") != std::string::npos;
}

}  // namespace

bool prompt_asks_for(std::string_view prompt, const SecretScope& scope) {
  if (scope.subject.empty()) return false;
  switch (scope.kind) {
    case SecretScope::Kind::Password: {
      if (scope.subject.find('@') == std::string::npos) return false;
      if (prompt == scope.subject + "'s password: ") return true;
      std::string prefix = "(" + scope.subject + ") ";
      // Only the text after the prefix is searched, so a user name that contains "password" does
      // not count.
      return prompt.starts_with(prefix) && mentions_password(prompt.substr(prefix.size()));
    }
    case SecretScope::Kind::KeyPassphrase:
      return prompt == "Enter passphrase for key '" + scope.subject.substr(0, kShownPathBytes) + "': ";
  }
  return false;
}

std::optional<std::string> prompt_destination_from_config(std::string_view client_config) {
  std::optional<std::string> user, hostname, alias;
  while (!client_config.empty()) {
    std::size_t end = client_config.find('\n');
    // Without a line feed end is npos and substr takes the rest, so an unterminated last line is
    // read too.
    std::string_view line = client_config.substr(0, end);
    client_config.remove_prefix(end == std::string_view::npos ? client_config.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view key = line.substr(0, space);
    std::string value(line.substr(space + 1));
    // Skipping empty values keeps an empty hostkeyalias from replacing the host name.
    if (value.empty()) continue;
    if (key == "user")
      user = value;
    else if (key == "hostname")
      hostname = value;
    else if (key == "hostkeyalias")
      alias = value;
  }
  if (!user || !hostname) return std::nullopt;
  return *user + "@" + (alias ? *alias : *hostname);
}

}  // namespace orvane::ssh
