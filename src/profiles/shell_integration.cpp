#include "profiles/shell_integration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>

#include "lib/files/atomic_write.hpp"
#include "lib/files/private_folder.hpp"
#include "lib/files/read_file.hpp"
#include "lib/host/folders.hpp"
#include "profiles/embedded_scripts.hpp"

namespace orvane::profiles {

namespace {

namespace fs = std::filesystem;

// Creates `dir` with mode 0700, or accepts an existing one that is a real folder owned by this
// user and writable by nobody else.
std::expected<void, std::string> ensure_private_folder(const fs::path& dir) {
  auto ok = files::ensure_private_folder(dir, files::FolderAccess::OthersMayRead);
  if (ok) return {};
  return std::unexpected(files::private_folder_error_text(dir, ok.error()));
}

// A read error and absent content both count as not holding the text, so put() goes on to write.
bool holds(const fs::path& path, std::string_view text) {
  auto content = files::read_file(path, files::Links::Refuse);
  return content && *content && **content == text;
}

std::expected<void, std::string> put(const fs::path& path, std::string_view text) {
  if (holds(path, text)) return {};
  return files::write_file_atomic(path, text);
}

// Held for a whole install, so that threads of this process do not check and write the same
// scripts at once.
std::mutex install_mutex;

}  // namespace

fs::path integration_folder(const Environment& env) { return runtime_folder(env) / "shell-integration"; }

std::expected<IntegrationFiles, std::string> install_integration(const fs::path& folder) {
  std::lock_guard lock(install_mutex);
  IntegrationFiles files{folder / "bash-integration.bash", folder / "zsh", folder / "fish-integration.fish",
                         folder / "sh-integration.sh"};
  // Outermost first: each folder must exist and pass its check before the next is made inside it.
  for (const auto& dir : {folder.parent_path(), folder, files.zsh_dotdir})
    if (auto ok = ensure_private_folder(dir); !ok) return std::unexpected(ok.error());

  // zsh looks for fixed file names inside ZDOTDIR, so its dot files cannot be renamed here.
  const std::pair<fs::path, std::string_view> scripts[] = {
      {files.bash_rcfile, embedded::bash_integration_bash},
      {files.zsh_dotdir / ".zshenv", embedded::zshenv_zsh},
      {files.zsh_dotdir / ".zprofile", embedded::zprofile_zsh},
      {files.zsh_dotdir / ".zshrc", embedded::zshrc_zsh},
      {files.zsh_dotdir / "zsh-integration.zsh", embedded::zsh_integration_zsh},
      {files.fish_script, embedded::fish_integration_fish},
      {files.sh_env, embedded::sh_integration_sh},
  };
  for (const auto& [path, text] : scripts)
    if (auto ok = put(path, text); !ok) return std::unexpected(path.string() + ": " + ok.error());
  return files;
}

}  // namespace orvane::profiles
