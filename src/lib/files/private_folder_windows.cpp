// A folder the program creates under the user's profile inherits the profile's access list, which
// admits only the user, the system and administrators; what remains to check is that it is a
// real folder and not a link planted in its place.
#include <windows.h>

#include "lib/files/private_folder.hpp"

namespace orvane::files {

std::expected<void, PrivateFolderError> ensure_private_folder(const std::filesystem::path& dir, FolderAccess) {
  if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
    const DWORD err = ::GetLastError();
    if (err != ERROR_ALREADY_EXISTS) return std::unexpected(PrivateFolderError{static_cast<int>(err)});
  }
  const DWORD attributes = ::GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return std::unexpected(PrivateFolderError{static_cast<int>(::GetLastError())});
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::unexpected(PrivateFolderError{0});
  return {};
}

}  // namespace orvane::files
