#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/host/environment.hpp"

namespace orvane::ssh {

// A launch hands its stored secret out once: the launch puts a fresh random token into the
// helper's environment, and the first helper process that answers with the secret leaves a
// marker named by the token in a private folder. A later prompt of the same launch (a retry
// after a wrong password) finds the marker and gets no stored secret.

// 32 lower-case hexadecimal digits from the system's secure generator.
std::string new_launch_token();

// True for the form new_launch_token gives, so a token can never name another path.
bool is_launch_token(std::string_view token);

// $XDG_RUNTIME_DIR/orvane/askpass, else <tmp>/orvane-<uid>/askpass.
std::filesystem::path first_use_folder(const Environment& env);

// True exactly once per token: creates the token's marker in `folder` (creating the folder with
// mode 0700 when missing). False when the marker exists, the token is malformed, or the folder
// is not a private folder of this user (a planted or widened one), so that when in doubt the
// secret is held back. Markers older than a day are removed on the way.
bool claim_first_use(std::string_view token, const std::filesystem::path& folder);

}  // namespace orvane::ssh
