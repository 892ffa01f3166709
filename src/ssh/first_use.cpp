#include "ssh/first_use.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "lib/files/private_folder.hpp"
#include "lib/host/folders.hpp"
#include "vault/vault_crypto.hpp"

namespace orvane::ssh {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr auto kMarkerLifetime = std::chrono::hours(24);

// The folder exists (made here with 0700 when missing), is a real folder, belongs to this user
// and nobody else may write to it; `closed` also refuses any access by group or others.
bool own_folder(const fs::path& dir, bool closed) {
  return files::ensure_private_folder(dir, closed ? files::FolderAccess::OwnerOnly : files::FolderAccess::OthersMayRead)
      .has_value();
}

void remove_old_markers(const fs::path& folder) {
  std::error_code ec;
  auto cutoff = fs::file_time_type::clock::now() - kMarkerLifetime;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!is_launch_token(it->path().filename().string()) || !it->is_regular_file(entry_ec)) continue;
    auto written = it->last_write_time(entry_ec);
    if (!entry_ec && written < cutoff) fs::remove(it->path(), entry_ec);
  }
}

}  // namespace

std::string new_launch_token() {
  constexpr char kDigits[] = "0123456789abcdef";
  auto bytes = vault::random_bytes(kTokenBytes);
  std::string token;
  for (std::uint8_t b : bytes.span()) {
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 0xF]);
  }
  return token;
}

bool is_launch_token(std::string_view token) {
  if (token.size() != 2 * kTokenBytes) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

fs::path first_use_folder(const Environment& env) {
  if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && (*runtime)[0] == '/')
    return fs::path(*runtime) / "orvane" / "askpass";
  return temp_folder(env) / ("orvane-" + std::to_string(::geteuid())) / "askpass";
}

bool claim_first_use(std::string_view token, const fs::path& folder) {
  if (!is_launch_token(token)) return false;
  if (!own_folder(folder.parent_path(), false) || !own_folder(folder, true)) return false;
  std::string marker = (folder / token).string();
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  remove_old_markers(folder);
  return true;
}

}  // namespace orvane::ssh
