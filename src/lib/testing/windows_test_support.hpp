#pragma once
// Helpers for the Windows tests, which run under Wine on the build machines.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvane::windows::testing {

// Set by scripts/windows-tests.sh. Where Wine is known to behave unlike Windows, a test skips
// with the reason instead of asserting Wine's behaviour.
inline bool under_wine() {
  const char* value = std::getenv("ORVANE_UNDER_WINE");
  return value != nullptr && *value != '\0';
}

// A fresh folder in the temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("orvane-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvane::windows::testing
