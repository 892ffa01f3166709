#include <gtest/gtest.h>

#include "ssh/testing/test_child.hpp"
#include "ssh/testing/test_sshd.hpp"

namespace orvane::ssh {
namespace {

// A process in a session of its own has no terminal: nobody is asked and nothing is answered.
// (Typing into a real terminal is covered by the launch tests against sshd.)
TEST(TerminalPrompt, WithoutATerminalNobodyIsAsked) {
  auto result = testing::run_program({"setsid", "-w", testing::test_child_path(), "--ask-terminal"});
  EXPECT_EQ(result.exit_code, 3) << result.output;
}

}  // namespace
}  // namespace orvane::ssh
