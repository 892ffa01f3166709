/*
 * Answers Machine's questions from tables instead of the system. Tests chain file() and program()
 * to fill them, the const overrides look them up, and calls() shows afterwards what was run.
 */
#pragma once
// A scripted Machine for tests: a set of files and canned program runs.
#include <map>
#include <set>
#include <utility>

#include "lib/windows/machine.hpp"

namespace orvane::windows {

class FakeMachine final : public Machine {
 public:
  FakeMachine& file(std::string path) {
    files_.insert(std::move(path));
    return *this;
  }
  FakeMachine& program(std::string path, Output output) {
    runs_[std::move(path)] = std::move(output);
    return *this;
  }

  bool is_file(const std::string& path) const override { return files_.contains(path); }
  std::optional<Output> run_hidden(const std::string& program, const std::vector<std::string>& args) const override {
    // Logged before the lookup, so a program without a canned run appears in calls() too. The
    // arguments are recorded but play no part in choosing the output.
    calls_.emplace_back(program, args);
    auto it = runs_.find(program);
    if (it == runs_.end()) return std::nullopt;
    return it->second;
  }

  const std::vector<std::pair<std::string, std::vector<std::string>>>& calls() const { return calls_; }

 private:
  std::set<std::string> files_;
  std::map<std::string, Output> runs_;
  // Mutable because run_hidden is const in Machine and still has to record.
  mutable std::vector<std::pair<std::string, std::vector<std::string>>> calls_;
};

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace orvane::windows
