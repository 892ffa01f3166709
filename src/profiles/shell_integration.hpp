#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "lib/host/environment.hpp"

namespace orvane::profiles {

// Where the shells find their integration scripts once installed.
struct IntegrationFiles {
  std::filesystem::path bash_rcfile;  // for bash --rcfile
  std::filesystem::path zsh_dotdir;   // for ZDOTDIR
  std::filesystem::path fish_script;  // for fish --init-command
  std::filesystem::path sh_env;       // for ENV
};

// Variables that carry the user's own values past the ones the integration takes over.
inline constexpr const char* kUserZdotdirVariable = "ORVANE_ZSH_ZDOTDIR";
inline constexpr const char* kUserEnvVariable = "ORVANE_SH_ENV";

// A per-user folder outside the data directory: $XDG_RUNTIME_DIR/orvane/shell-integration when the
// runtime folder is set and absolute, else <temp>/orvane-<uid>/shell-integration.
std::filesystem::path integration_folder(const Environment& env);

// Writes the scripts into `folder` (and its parent), both created private to this user; an
// existing folder is used only when this user owns it and nobody else can write to it. Scripts
// that already hold the right text are left alone. Safe to call from several threads.
std::expected<IntegrationFiles, std::string> install_integration(const std::filesystem::path& folder);

}  // namespace orvane::profiles
