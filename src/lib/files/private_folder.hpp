#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "lib/posix/os_error.hpp"

namespace orvane::files {

// Who besides the owner may use a private folder.
enum class FolderAccess {
  OthersMayRead,  // nobody else may write to it
  OwnerOnly,      // nobody else may read, write or enter it
};

// Why a folder could not be had: the errno of a failed mkdir or lstat, or 0 when the folder
// exists but is not private (a symbolic link, not a folder, another user's, or too open).
struct PrivateFolderError {
  int os_error;
};

// Creates `dir` with mode 0700 when missing, then insists that it is a real folder (not a
// symbolic link) owned by this user, with the access `access` allows. A shared temporary folder
// may hold a planted one.
std::expected<void, PrivateFolderError> ensure_private_folder(const std::filesystem::path& dir, FolderAccess access);

// "<dir>: <the OS error>", or "<dir> is not a private folder of this user".
inline std::string private_folder_error_text(const std::filesystem::path& dir, PrivateFolderError error) {
  if (error.os_error != 0) return dir.string() + ": " + os_error_text(error.os_error);
  return dir.string() + " is not a private folder of this user";
}

}  // namespace orvane::files
