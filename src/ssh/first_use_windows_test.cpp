/*
 * Checks on Windows which existing folders claim_first_use accepts for its markers, and which
 * access list a folder gets when claim_first_use makes it. Access lists are handled as SDDL text:
 * one helper turns such text into a folder on disk, another reads a folder's owner and list back
 * as text, and the current user's SID is spliced into both sides. The fixture makes just the
 * parent folder, so a test chooses whether the last folder is already there. Cases that Wine
 * cannot represent are skipped. The final test looks only at the path that is chosen.
 */
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/host/folders.hpp"
#include "lib/testing/temp_dir.hpp"
#include "lib/testing/windows_test_support.hpp"
#include "ssh/first_use.hpp"

namespace orvane::ssh {
namespace {

namespace fs = std::filesystem;
using windows::UniqueHandle;

std::wstring my_sid() {
  UniqueHandle token;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.out()));
  // The first query passes no buffer and is expected to fail; it only reports the size. TOKEN_USER
  // is followed by a SID of variable length, so sizeof(TOKEN_USER) would be too small.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size));
  wchar_t* text = nullptr;
  // The Sid pointer points into buffer, so buffer must stay alive until the text has been made.
  EXPECT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
  std::wstring sid = text ? text : L"";
  ::LocalFree(text);
  return sid;
}

// The folder's owner and access list in text form.
std::wstring security_of(const fs::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return L"?";
  wchar_t* text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr);
  // "?" is never valid SDDL, so a failed read shows up as a mismatch in the comparison.
  std::wstring result = text ? text : L"?";
  ::LocalFree(text);
  ::LocalFree(descriptor);
  return result;
}

bool make_folder(const fs::path& folder, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  // The descriptor is applied as the folder is created, so the folder never exists with an
  // inherited list. FALSE concerns handle inheritance, not the access list.
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  bool made = ::CreateDirectoryW(folder.c_str(), &attributes);
  ::LocalFree(descriptor);
  return made;
}

class FirstUseWindows : public ::testing::Test {
 protected:
  // Must stay declared before folder, whose initializer reads it.
  orvane::testing::TempDir dir;
  fs::path folder = dir.path() / "orvane" / "askpass";
  std::wstring me = my_sid();
  void SetUp() override { fs::create_directory(dir.path() / "orvane"); }
};

TEST_F(FirstUseWindows, TheFolderIsMadeForTheUserAlone) {
  ASSERT_TRUE(claim_first_use(new_launch_token(), folder));
  if (windows::testing::under_wine())
    GTEST_SKIP() << "Wine keeps no access list for a folder: it reports one made from the Unix mode bits, "
                    "with SYSTEM added and nothing protected";
  // P stops entries being inherited from the parent, and the single entry gives the user full
  // access (FA), passed on to files and subfolders (OICI).
  EXPECT_EQ(security_of(folder), L"O:" + me + L"D:P(A;OICI;FA;;;" + me + L")");
}

// A folder found where the markers go is trusted only while nobody but the user (and the system
// itself) may use it.
struct FolderCase {
  const char* name;
  const wchar_t* access;  // the access list after the owner, "ME" standing for the user's SID
  bool trusted;
  const char* under_wine = nullptr;  // why Wine cannot show this case, if it cannot
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FirstUseFoundFolder : public FirstUseWindows, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FirstUseFoundFolder, IsTrustedOnlyWhilePrivate) {
  if (GetParam().under_wine && windows::testing::under_wine()) GTEST_SKIP() << GetParam().under_wine;
  std::wstring access = GetParam().access;
  // The search restarts after each replacement and still ends, because SID text such as S-1-5-18
  // contains no "ME".
  for (auto at = access.find(L"ME"); at != std::wstring::npos; at = access.find(L"ME")) access.replace(at, 2, me);
  ASSERT_TRUE(make_folder(folder, L"O:" + me + access)) << ::GetLastError();
  EXPECT_EQ(claim_first_use(new_launch_token(), folder), GetParam().trusted) << windows::narrow(security_of(folder));
}

// SY is the system, WD everyone and BU the built-in users group. NO_ACCESS_CONTROL means a null
// list, which grants everyone full access, unlike an empty list, which grants nobody any.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstUseFoundFolder,
    ::testing::Values(FolderCase{"user_alone", L"D:P(A;OICI;FA;;;ME)", true},
                      FolderCase{"user_and_system", L"D:P(A;OICI;FA;;;ME)(A;OICI;FA;;;SY)", true},
                      FolderCase{"everyone_may_read", L"D:P(A;OICI;FA;;;ME)(A;OICI;FR;;;WD)", false},
                      FolderCase{"users_may_write", L"D:P(A;OICI;FA;;;ME)(A;OICI;FW;;;BU)", false,
                                 "Wine keeps an access list only as Unix mode bits for the owner and everyone: a "
                                 "group's entry is dropped"},
                      FolderCase{"no_access_list", L"D:NO_ACCESS_CONTROL", false,
                                 "Wine keeps an access list only as Unix mode bits: a folder without one reads back "
                                 "as one for the system alone"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstUseFolder, LocalApplicationDataElseTemporaryFolder) {
  EXPECT_EQ(first_use_folder(MapEnvironment{{"LOCALAPPDATA", "C:\\Users\\Ana\\AppData\\Local"}}),
            fs::path(L"C:\\Users\\Ana\\AppData\\Local\\Orvane\\askpass"));
  // A relative value is passed over in favour of the temporary folder; both sides use the same
  // environment so that they resolve alike.
  MapEnvironment relative{{"LOCALAPPDATA", "AppData"}};
  EXPECT_EQ(first_use_folder(relative), temp_folder(relative) / L"Orvane" / L"askpass");
}

}  // namespace
}  // namespace orvane::ssh
