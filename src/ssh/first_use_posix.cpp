#include <fcntl.h>
#include <unistd.h>

#include "lib/files/private_folder.hpp"
#include "lib/host/folders.hpp"
#include "ssh/first_use.hpp"
#include "ssh/first_use_platform.hpp"

namespace orvane::ssh {

namespace fs = std::filesystem;

namespace {

// The folder exists (made here with 0700 when missing), is a real folder, belongs to this user
// and nobody else may write to it; `closed` also refuses any access by group or others.
bool own_folder(const fs::path& dir, bool closed) {
  return files::ensure_private_folder(dir, closed ? files::FolderAccess::OwnerOnly : files::FolderAccess::OthersMayRead)
      .has_value();
}

}  // namespace

fs::path first_use_folder(const Environment& env) { return runtime_folder(env) / "askpass"; }

bool ensure_private_marker_folder(const fs::path& folder) {
  return own_folder(folder.parent_path(), false) && own_folder(folder, true);
}

bool create_marker(const fs::path& marker) {
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace orvane::ssh
