// The folders of folders.hpp on Windows: the data directory in the roaming application-data
// folder, the profile from the known folder Profile, the temporary folder from GetTempPathW.
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "lib/files/windows_text.hpp"
#include "lib/host/folders.hpp"
#include "lib/windows/known_folders.hpp"

namespace orvane {

namespace {

bool usable(const std::optional<std::string>& v) { return v && !v->empty(); }

std::optional<std::string> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::string> result;
  if (SUCCEEDED(hr) && path && *path) result = windows::narrow(path);
  ::CoTaskMemFree(path);
  return result;
}

}  // namespace

std::optional<std::string> windows::roaming_app_data_folder() { return known_folder(FOLDERID_RoamingAppData); }

std::filesystem::path temp_folder(const Environment&) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n > buffer.size()) return std::filesystem::path(L"C:\\Windows\\Temp");
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

// On Windows `home` is the roaming application-data folder.
std::filesystem::path resolve_data_dir(const Environment& env, const std::optional<std::string>& roaming) {
  if (auto explicit_dir = env.get("ORVANE_DATA_DIR")) return std::filesystem::path(windows::widen(*explicit_dir));
  if (usable(roaming)) return std::filesystem::path(windows::widen(*roaming)) / "Orvane";
  return temp_folder(env) / "Orvane";
}

std::filesystem::path data_dir() { return resolve_data_dir(process_environment(), windows::roaming_app_data_folder()); }

// The known folder Profile.
std::optional<std::string> passwd_home() { return known_folder(FOLDERID_Profile); }

std::filesystem::path resolve_profile_folder(const Environment&, const std::optional<std::string>& profile) {
  if (usable(profile)) return std::filesystem::path(windows::widen(*profile));
  return std::filesystem::path(L"C:\\");
}

std::filesystem::path profile_folder() { return resolve_profile_folder(process_environment(), passwd_home()); }

}  // namespace orvane
