#pragma once
// Where the tests find testing/test_child_main.cpp's program: beside the test program itself.
#include <filesystem>
#include <string>

#include "ssh/askpass_program.hpp"

namespace orvane::ssh::testing {

inline std::string test_child_path() {
  auto self = running_executable_path();
  if (!self) return ORVANE_SSH_TEST_CHILD;
  return (std::filesystem::path(*self).parent_path() / ORVANE_SSH_TEST_CHILD).string();
}

}  // namespace orvane::ssh::testing
