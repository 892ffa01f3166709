// The password helper's process entry on Windows, started as the OpenSSH client starts it: the
// launch's variables in its environment, the prompt as its one argument, its answer read from a
// pipe, no console (so nobody can be asked), and the secret in the real Credential Manager.
// The yes/no question is not run here: its message box would wait for a click.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "credentials/credential_store.hpp"
#include "credentials/credman_backend.hpp"
#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/testing/windows_test_support.hpp"
#include "lib/windows/paths.hpp"
#include "ssh/askpass_program.hpp"
#include "ssh/askpass_variables.hpp"
#include "ssh/first_use.hpp"

namespace orvane::app {
namespace {

using windows::UniqueHandle;

// Sets a variable of this process, which the child inherits, and restores it when dropped.
class ScopedVariable {
 public:
  ScopedVariable(std::string_view name, const std::optional<std::string>& value) : name_(windows::widen(name)) {
    DWORD n = ::GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
    if (n > 0) {
      saved_.emplace(n, L'\0');
      saved_->resize(::GetEnvironmentVariableW(name_.c_str(), saved_->data(), n));
    }
    ::SetEnvironmentVariableW(name_.c_str(), value ? windows::widen(*value).c_str() : nullptr);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

struct Answer {
  DWORD exit_code = 99;
  std::string out;
};

// The entry program beside this test program, with `args`, standard output on a pipe and no
// console.
Answer run_entry(const std::vector<std::string>& args) {
  auto self = ssh::running_executable_path();
  EXPECT_TRUE(self);
  std::string line = windows::quote_argument(
      (std::filesystem::path(self.value_or("")).parent_path() / ORVANE_HELPER_ENTRY_CHILD).string());
  for (const auto& arg : args) line += " " + windows::quote_argument(arg);
  std::wstring wide_line = windows::widen(line);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle read_end, write_end;
  EXPECT_TRUE(::CreatePipe(read_end.out(), write_end.out(), &inherit, 0));
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul.get();
  si.hStdOutput = write_end.get();
  si.hStdError = nul.get();
  PROCESS_INFORMATION pi{};
  Answer run;
  if (!::CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &si,
                        &pi)) {
    ADD_FAILURE() << "CreateProcessW: " << windows::error_text(::GetLastError());
    return run;
  }
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  write_end.reset();
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(read_end.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) run.out.append(buffer, n);
  // A guard against a child that found someone to ask after all and waits for an answer.
  if (::WaitForSingleObject(process.get(), 60'000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 98);
    ::WaitForSingleObject(process.get(), INFINITE);
  }
  ::GetExitCodeProcess(process.get(), &run.exit_code);
  return run;
}

// Each test's connection id, entry and first-use folder are its own, and gone afterwards.
class HelperEntry : public ::testing::Test {
 protected:
  void SetUp() override { (void)secrets_.erase(credentials::kSshService, kId); }
  void TearDown() override { (void)secrets_.erase(credentials::kSshService, kId); }

  static constexpr std::string_view kId = "6D1F0C2A-7B3E-4C59-9A10-E2B4D8F6A031";
  std::unique_ptr<credentials::Backend> backend_ = credentials::make_credential_manager_backend();
  credentials::CredentialStore secrets_{*backend_};
  windows::testing::TempFolder local_;
  ScopedVariable local_app_data_{"LOCALAPPDATA", local_.path().string()};
  ScopedVariable id_{ssh::kAskpassIdVariable, std::string(kId)};
  ScopedVariable token_{ssh::kAskpassTokenVariable, ssh::new_launch_token()};
};

// What a launch allows the secret to answer, and the client's prompt for exactly that.
struct ScopeCase {
  const char* name;
  std::string_view variable;
  std::string subject;
  std::string prompt;
};
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

class HelperEntryScope : public HelperEntry, public ::testing::WithParamInterface<ScopeCase> {
 protected:
  ScopedVariable scope_{GetParam().variable, GetParam().subject};
};

// The secret goes out once per launch: a second prompt of the same launch (the server turned the
// secret down) gets nothing stored, and with nobody to ask nothing at all.
TEST_P(HelperEntryScope, AnswersTheLaunchsFirstPromptOnly) {
  const std::string secret = "p\xC3\xA4ss w\xC3\xB6rd \xE2\x9C\x93";  // "päss wörd ✓"
  ASSERT_TRUE(secrets_.write_text(credentials::kSshService, kId, secret));
  Answer first = run_entry({GetParam().prompt});
  EXPECT_EQ(first.exit_code, 0u);
  EXPECT_EQ(first.out, secret + "\n");
  Answer again = run_entry({GetParam().prompt});
  EXPECT_EQ(again.exit_code, 1u);
  EXPECT_EQ(again.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperEntryScope,
    ::testing::Values(ScopeCase{"password", ssh::kAskpassDestinationVariable, "ana@example.test",
                                "ana@example.test's password: "},
                      // Outside every ANSI code page's reach but UTF-16's: the command line is read whole.
                      ScopeCase{"password_cyrillic_host", ssh::kAskpassDestinationVariable,
                                "ana@\xD1\x85\xD0\xBE\xD1\x81\xD1\x82.test",
                                "ana@\xD1\x85\xD0\xBE\xD1\x81\xD1\x82.test's password: "},
                      ScopeCase{"key_passphrase", ssh::kAskpassKeyVariable, "C:\\Users\\ana\\.ssh\\id_ed25519",
                                "Enter passphrase for key 'C:\\Users\\ana\\.ssh\\id_ed25519': "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperEntry, WithoutAStoredSecretAnswersNothing) {
  ScopedVariable scope{ssh::kAskpassDestinationVariable, std::string("ana@example.test")};
  Answer run = run_entry({"ana@example.test's password: "});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.out, "");
}

// The same decision as the program's: two arguments, or one that begins with "--", are no helper
// call, even with the variable set (the child then exits 2 where the program opens its window).
TEST_F(HelperEntry, OnlyOnePromptMakesAHelperCall) {
  ASSERT_TRUE(secrets_.write_text(credentials::kSshService, kId, "s"));
  ScopedVariable scope{ssh::kAskpassDestinationVariable, std::string("ana@example.test")};
  EXPECT_EQ(run_entry({"ana@example.test's password: ", "x"}).exit_code, 2u);
  EXPECT_EQ(run_entry({"--ana@example.test's password: "}).exit_code, 2u);
  ScopedVariable unset{ssh::kAskpassIdVariable, std::nullopt};
  EXPECT_EQ(run_entry({"ana@example.test's password: "}).exit_code, 2u);
}

}  // namespace
}  // namespace orvane::app
