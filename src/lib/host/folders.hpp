#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "lib/host/environment.hpp"

namespace orvane {

// The data directory, resolved on every call and never created here:
// ORVANE_DATA_DIR unchanged when set, else "Orvane" in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), else "Orvane" in the temporary folder.
// `home` is the user's home folder when known (see profile_folder).
std::filesystem::path resolve_data_dir(const Environment& env, const std::optional<std::string>& home);
std::filesystem::path data_dir();

// The user's profile folder: $HOME, else the passwd entry's home, else "/".
std::filesystem::path resolve_profile_folder(const Environment& env, const std::optional<std::string>& passwd_home);
std::filesystem::path profile_folder();

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_folder(const Environment& env);

// The program's per-user folder for files that live as long as the login: "orvane" in
// $XDG_RUNTIME_DIR when that is set and absolute, else <temp>/orvane-<uid>. Never created here.
std::filesystem::path runtime_folder(const Environment& env);

// The passwd entry's home folder of the effective user, if any.
std::optional<std::string> passwd_home();

}  // namespace orvane
