#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::windows {

// What the Windows detection rules ask of the machine. Paths are Windows paths held as UTF-8
// text ("C:\Windows\System32\cmd.exe"); a Windows build implements this with file attributes and
// CreateProcessW, tests with fakes.
class Machine {
 public:
  struct Output {
    int exit_code = 0;
    std::vector<std::uint8_t> stdout_bytes;
  };

  virtual ~Machine() = default;
  // The path's metadata can be read and it is not a folder.
  virtual bool is_file(const std::string& path) const = 0;
  // Runs a program without a console window and captures its standard output;
  // nullopt when it cannot be started.
  virtual std::optional<Output> run_hidden(const std::string& program, const std::vector<std::string>& args) const = 0;
};

}  // namespace orvane::windows
