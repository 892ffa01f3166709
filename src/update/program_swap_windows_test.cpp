// Installing over the running program on Windows: a copy of a small stand-in program
// (update_test_child.exe) runs from a folder of the test's own while an update takes its place.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "lib/files/windows_handle.hpp"
#include "lib/testing/temp_dir.hpp"
#include "update/download_file.hpp"
#include "update/program_aside.hpp"
#include "update/update_client.hpp"
#include "update/updater.hpp"

namespace orvane::update {
namespace {

using orvane::testing::read_file;
using orvane::testing::TempDir;

using Handle = windows::UniqueHandle;

// The stand-in is built beside this test program.
std::filesystem::path stand_in() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / L"update_test_child.exe";
}

class RunningProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    std::filesystem::copy_file(stand_in(), program_);
    original_ = read_file(program_);
    ASSERT_FALSE(original_.empty());
    start();
  }
  void TearDown() override { stop(); }

  // Starts the copy with pipes on its standard input and output; it runs once it has written.
  void start() {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    Handle child_in, child_out;
    ASSERT_TRUE(::CreatePipe(child_in.out(), input_.out(), &inherit, 0));
    ASSERT_TRUE(::CreatePipe(output_.out(), child_out.out(), &inherit, 0));
    ::SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_out.get();
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + program_.wstring() + L"\"";
    ASSERT_TRUE(::CreateProcessW(program_.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                 folder_.path().c_str(), &startup, &info))
        << ::GetLastError();
    *process_.out() = info.hProcess;
    ::CloseHandle(info.hThread);
    char byte = 0;
    DWORD count = 0;
    ASSERT_TRUE(::ReadFile(output_.get(), &byte, 1, &count, nullptr) && count == 1) << "the program did not start";
  }

  // Closes its standard input and waits for it to end; the wait's bound only keeps a hung
  // program from hanging the suite.
  void stop() {
    input_.reset();
    if (process_.get()) {
      EXPECT_EQ(::WaitForSingleObject(process_.get(), 60000), WAIT_OBJECT_0);
    }
    process_.reset();
  }

  std::filesystem::path download(const std::string& bytes) {
    auto file = DownloadFile::create(folder_.path());
    EXPECT_TRUE(file) << file.error();
    EXPECT_TRUE(file->write(bytes));
    EXPECT_TRUE(file->flush());
    return file->keep();
  }

  std::vector<std::filesystem::path> asides() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      if (is_program_aside(program_, entry.path())) found.push_back(entry.path());
    }
    return found;
  }

  TempDir folder_;
  std::filesystem::path program_ = folder_.path() / L"orvane.exe";
  std::string original_;
  Handle input_, output_, process_;
};

TEST_F(RunningProgram, TheUpdateTakesItsPlaceAndTheOldOneGoesAtTheNextStart) {
  const auto downloaded = download("orvane 2.0.0");
  auto installed = install_update(downloaded, program_);
  ASSERT_TRUE(installed) << installed.error();

  EXPECT_EQ(read_file(program_), "orvane 2.0.0");
  EXPECT_FALSE(std::filesystem::exists(downloaded));
  const auto aside = asides();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), original_);

  // The next start, once the old program has ended: the updater clears what the install left.
  stop();
  Updater next_start(UpdaterConfig{"", "", "2.0.0", "x86_64", program_, true});
  EXPECT_TRUE(asides().empty());
  EXPECT_EQ(read_file(program_), "orvane 2.0.0");
}

TEST_F(RunningProgram, WithoutTheDownloadTheProgramStaysAsItWas) {
  auto installed = install_update(folder_.path() / L"orvane-update-gone", program_);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("The update couldn't replace the program: ")) << installed.error();
  EXPECT_EQ(read_file(program_), original_);
  EXPECT_TRUE(asides().empty());
}

}  // namespace
}  // namespace orvane::update
