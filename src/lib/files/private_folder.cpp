/*
 * Tries mkdir first, then checks whatever folder is there, new or old.
 */
#include "lib/files/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::files {

std::expected<void, PrivateFolderError> ensure_private_folder(const std::filesystem::path& dir, FolderAccess access) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(PrivateFolderError{errno});
  struct stat st {};
  // lstat looks at a link itself; stat would follow it and report the target folder.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(PrivateFolderError{errno});
  // Mode 0755 passes OthersMayRead but fails OwnerOnly, since 0755 & 0077 leaves 0055.
  mode_t forbidden = access == FolderAccess::OwnerOnly ? (S_IRWXG | S_IRWXO) : (S_IWGRP | S_IWOTH);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & forbidden) != 0)
    return std::unexpected(PrivateFolderError{0});
  return {};
}

}  // namespace orvane::files
