// The first-use markers on Windows live in the user's local application-data folder, in a folder
// whose access list names this user alone: it is created so, and a folder found there is used only
// while it still is so (owned by this user, access granted to nobody else but the system, no link).
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <vector>

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/host/folders.hpp"
#include "ssh/first_use.hpp"
#include "ssh/first_use_platform.hpp"

namespace orvane::ssh {

namespace fs = std::filesystem;

namespace {

using windows::UniqueHandle;

// The TOKEN_USER of this process, which holds the user's SID.
std::optional<std::vector<unsigned char>> token_user() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.out())) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  return buffer;
}

PSID user_sid(std::vector<unsigned char>& token_user_buffer) {
  return reinterpret_cast<TOKEN_USER*>(token_user_buffer.data())->User.Sid;
}

struct LocalMemory {
  void* p = nullptr;
  ~LocalMemory() { ::LocalFree(p); }
};

// Owner: the user; access: full control for the user alone, passed on to everything inside, and
// nothing inherited from the parent.
bool create_owner_only_folder(const fs::path& folder, PSID user) {
  LocalMemory sid_text;
  if (!::ConvertSidToStringSidW(user, reinterpret_cast<wchar_t**>(&sid_text.p))) return false;
  std::wstring sid(static_cast<wchar_t*>(sid_text.p));
  std::wstring sddl = L"O:" + sid + L"D:P(A;OICI;FA;;;" + sid + L")";
  LocalMemory descriptor;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor.p, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.p, FALSE};
  return ::CreateDirectoryW(folder.c_str(), &attributes) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// The folder itself, never what a link or junction in its place points to.
UniqueHandle open_folder(const fs::path& folder, DWORD access) {
  return UniqueHandle(::CreateFileW(folder.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
}

bool is_real_folder(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool is_local_system(PSID sid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system)) return false;
  bool same = ::EqualSid(sid, system);
  ::FreeSid(system);
  return same;
}

// Owned by `user`, and every access its list grants is granted to `user` or to the system itself
// (which can read any file anyway). A missing list would grant everyone everything.
bool only_user_may_use(HANDLE folder, PSID user) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  LocalMemory descriptor;
  if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor.p) != ERROR_SUCCESS)
    return false;
  if (!owner || !::EqualSid(owner, user) || !dacl) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry)) return false;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    auto* grantee = reinterpret_cast<PSID>(&allowed->SidStart);
    if (!::EqualSid(grantee, user) && !is_local_system(grantee)) return false;
  }
  return true;
}

bool usable_absolute(const std::optional<std::string>& value) {
  return value && !value->empty() && fs::path(windows::widen(*value)).is_absolute();
}

}  // namespace

// %LOCALAPPDATA%\Orvane\askpass: this machine's, never roamed; else the same in the temporary folder.
fs::path first_use_folder(const Environment& env) {
  if (auto local = env.get("LOCALAPPDATA"); usable_absolute(local))
    return fs::path(windows::widen(*local)) / L"Orvane" / L"askpass";
  return temp_folder(env) / L"Orvane" / L"askpass";
}

bool ensure_private_marker_folder(const fs::path& folder) {
  auto user = token_user();
  if (!user) return false;
  // The parent is in the user's own profile; it only has to be a real folder, so that the
  // marker folder cannot be reached through a link planted there.
  if (!::CreateDirectoryW(folder.parent_path().c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  UniqueHandle parent = open_folder(folder.parent_path(), FILE_READ_ATTRIBUTES);
  if (!parent || !is_real_folder(parent.get())) return false;
  if (!create_owner_only_folder(folder, user_sid(*user))) return false;
  UniqueHandle opened = open_folder(folder, FILE_READ_ATTRIBUTES | READ_CONTROL);
  return opened && is_real_folder(opened.get()) && only_user_may_use(opened.get(), user_sid(*user));
}

bool create_marker(const fs::path& marker) {
  UniqueHandle file(::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(file);
}

}  // namespace orvane::ssh
