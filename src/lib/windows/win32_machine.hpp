#pragma once
#include "lib/windows/machine.hpp"

namespace orvane::windows {

// The machine this Windows process runs on: file attributes and hidden child processes whose
// standard output is captured through a pipe only they inherit.
class Win32Machine final : public Machine {
 public:
  bool is_file(const std::string& path) const override;
  std::optional<Output> run_hidden(const std::string& program, const std::vector<std::string>& args) const override;
};

}  // namespace orvane::windows
