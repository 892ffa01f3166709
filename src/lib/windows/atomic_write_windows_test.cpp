// The atomic writer against the real file system: replacement, and a writer killed at any moment
// leaving the old or the new content whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "lib/files/atomic_write.hpp"
#include "lib/files/read_file.hpp"
#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/testing/windows_test_support.hpp"

namespace orvane::files {
namespace {

using windows::testing::TempFolder;

struct WriteCase {
  const char* name;
  const char* relative;  // below the test folder
  // Nothing here means the target does not exist beforehand, which differs from an empty file.
  std::optional<std::string> before;
  std::string content;
};

class AtomicWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(AtomicWrites, LeaveExactlyTheNewContentAndNoTemporaryFile) {
  TempFolder dir;
  const auto target = dir.path() / GetParam().relative;
  // Without earlier content the parent folder is not created here either, so in creates_folders
  // the writer itself has to make Orvane\deeper.
  if (GetParam().before) {
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << *GetParam().before;
  }
  ASSERT_TRUE(write_file_atomic(target, GetParam().content));
  auto read = read_file(target);
  // The result has two layers: the outer one says whether reading worked, the inner one whether
  // there was a file. Both must hold before the double dereference below.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, GetParam().content);
  // A temporary file left next to the target would show up here as a second name. Only the
  // target's own folder is listed, not the ones above it.
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
    EXPECT_EQ(entry.path().filename(), target.filename()) << "left behind: " << entry.path().string();
}

// In replaces_longer 5000 bytes give way to 2, so any tail of the old content would show. The
// binary content passes its length, 5, because it starts with a zero byte and would otherwise be
// cut to an empty string.
INSTANTIATE_TEST_SUITE_P(
    Files, AtomicWrites,
    ::testing::Values(WriteCase{"new_file", "settings.json", std::nullopt, "{\"a\":1}"},
                      WriteCase{"replaces_longer", "settings.json", std::string(5000, 'x'), "{}"},
                      WriteCase{"creates_folders", "Orvane\\deeper\\connections.json", std::nullopt, "[]"},
                      WriteCase{"empty_content", "cloud.json", std::string("old"), ""},
                      WriteCase{"binary_content", "blob.bin", std::nullopt, std::string("\0\r\n\x1a\xff", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// A regular file stands where the parent folder should be, so no folder can be created or opened
// there and the write has to report an error.
TEST(AtomicWrite, FailsWithTheSystemTextWhenTheFolderIsAFile) {
  TempFolder dir;
  std::ofstream(dir.path() / "plain", std::ios::binary) << "file";
  auto result = write_file_atomic(dir.path() / "plain" / "settings.json", "{}");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
}

TEST(AtomicWrite, ReadingAMissingFileIsNothing) {
  TempFolder dir;
  auto read = read_file(dir.path() / "missing.json");
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
}

// The writer of the test below: a second copy of this program writing two contents in turn
// until it is terminated.
constexpr const char* kWriterVariable = "ORVANE_TEST_WRITER_TARGET";

// 262,144 bytes of a single letter: a file cut short, or one mixing both contents, equals neither
// version.
std::string version(char letter) { return std::string(256 * 1024, letter); }

TEST(AtomicWriteWriter, DISABLED_WritesUntilTerminated) {
  const char* target = std::getenv(kWriterVariable);
  ASSERT_NE(target, nullptr) << "runs only as the writer of KilledWriterLeavesOneWholeVersion";
  // Even turns write 'a' and odd turns 'b'. The loop has no exit of its own except a failed write;
  // the parent test ends the process.
  for (int i = 0;; ++i) ASSERT_TRUE(write_file_atomic(windows::widen(target), version(i % 2 ? 'b' : 'a')));
}

TEST(AtomicWrite, KilledWriterLeavesOneWholeVersion) {
  TempFolder dir;
  const auto target = dir.path() / "settings.json";
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The child is started with a null environment block and so inherits this variable, which is how
  // it learns the target.
  ASSERT_TRUE(::SetEnvironmentVariableW(windows::widen(kWriterVariable).c_str(), target.c_str()));
  // The filter keeps the child to the writer test; without it the child would run this test too
  // and start children of its own. The line is a mutable string because CreateProcessW may write
  // to its buffer.
  std::wstring line =
      L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=AtomicWriteWriter.*";
  for (int round = 0; round < 8; ++round) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    windows::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    // Wait for a first whole version, then let the writer run a varying while before the kill.
    while (!std::filesystem::exists(target)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The delay grows from 0 ms in round 0 to 49 ms in round 7. After round 0 the target is
    // already there from the round before, so the loop above no longer holds the kill back.
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * round));
    ::TerminateProcess(process.get(), 9);
    ::WaitForSingleObject(process.get(), INFINITE);
    // TerminateProcess returns before the process is gone. Only after the wait above is the writer
    // unable to touch the target, so this reads what the kill left.
    auto read = read_file(target);
    ASSERT_TRUE(read && *read) << "round " << round;
    // Either letter is right, since the kill can land on either turn.
    EXPECT_TRUE(**read == version('a') || **read == version('b'))
        << "round " << round << ": " << (*read)->size() << " bytes, not one whole version";
  }
  ::SetEnvironmentVariableW(windows::widen(kWriterVariable).c_str(), nullptr);
}

}  // namespace
}  // namespace orvane::files
