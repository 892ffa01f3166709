#pragma once
#include <expected>
#include <filesystem>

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

}  // namespace orvane::files
