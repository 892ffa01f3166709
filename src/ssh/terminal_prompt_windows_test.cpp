#include <windows.h>

#include <gtest/gtest.h>

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/windows/paths.hpp"
#include "ssh/testing/test_child.hpp"

namespace orvane::ssh {
namespace {

using windows::UniqueHandle;

// A process started without a console (DETACHED_PROCESS) has nobody to ask: nothing is answered.
// Typing into a real console cannot be done here: Wine's console under the test runner is not
// one a test can type into.
TEST(TerminalPrompt, WithoutAConsoleNobodyIsAsked) {
  std::wstring line = windows::widen(windows::quote_argument(testing::test_child_path()) + " --ask-terminal");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
      << ::GetLastError();
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  // A guard against a child that found a console after all and waits for a line.
  if (::WaitForSingleObject(process.get(), 60'000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 99);
    ::WaitForSingleObject(process.get(), INFINITE);
  }
  DWORD code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, 3u);
}

}  // namespace
}  // namespace orvane::ssh
