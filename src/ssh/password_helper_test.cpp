#include "ssh/password_helper.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace orvane::ssh {
namespace {

class FakeSecrets : public AskpassSecrets {
 public:
  std::map<std::string, std::string, std::less<>> stored;
  std::vector<std::string> asked;
  std::optional<std::string> stored_secret(std::string_view id) override {
    asked.emplace_back(id);
    auto it = stored.find(id);
    if (it == stored.end()) return std::nullopt;
    return it->second;
  }
};

class FakeAsker : public YesNoAsker {
 public:
  bool answer = true;
  std::vector<std::pair<std::string, std::string>> questions;
  bool ask_yes_no(std::string_view q, std::string_view caption) override {
    questions.emplace_back(q, caption);
    return answer;
  }
};

constexpr std::string_view kId = "0F6B1C1E-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
const std::string kSecret = "  p@ss w\"ord ü ";  // kept exactly, spaces included

struct PromptCase {
  const char* name;
  std::string prompt;
  bool stored;
  int exit_code;
  std::string output;
};
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PasswordPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PasswordPrompt, AnswersFromTheStoredSecret) {
  const auto& c = GetParam();
  FakeSecrets secrets;
  if (c.stored) secrets.stored[std::string(kId)] = kSecret;
  FakeAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper(kId, c.prompt, secrets, asker, out), c.exit_code);
  EXPECT_EQ(out.str(), c.output);
  EXPECT_TRUE(asker.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasswordPrompt,
    ::testing::Values(
        PromptCase{"openssh_password", "ana@127.0.0.1's password: ", true, 0, kSecret + "\n"},
        PromptCase{"pam_password_capital", "(ana@127.0.0.1) Password: ", true, 0, kSecret + "\n"},
        PromptCase{"upper_case", "PASSWORD:", true, 0, kSecret + "\n"},
        PromptCase{"passphrase", "Enter passphrase for key '/root/.ssh/id_ed25519': ", true, 0, kSecret + "\n"},
        PromptCase{"password_not_stored", "ana@host's password: ", false, 1, ""},
        PromptCase{"passphrase_not_stored", "Enter passphrase for key 'k': ", false, 1, ""},
        PromptCase{"unknown_prompt", "Verification code: ", true, 1, ""},
        PromptCase{"empty_prompt", "", true, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordHelper, ReadsTheEntryOfTheGivenIdUnchanged) {
  FakeSecrets secrets;
  secrets.stored["abc-lower"] = "x";
  FakeAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper("abc-lower", "Password:", secrets, asker, out), 0);
  EXPECT_EQ(secrets.asked, std::vector<std::string>{"abc-lower"});
  EXPECT_EQ(out.str(), "x\n");
}

TEST(PasswordHelper, YesNoQuestionGoesToTheUserEvenWithASecret) {
  FakeSecrets secrets;
  secrets.stored[std::string(kId)] = kSecret;
  const std::string prompt =
      "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
      "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
  for (bool answer : {true, false}) {
    FakeAsker asker;
    asker.answer = answer;
    std::ostringstream out;
    EXPECT_EQ(run_password_helper(kId, prompt, secrets, asker, out), 0);
    EXPECT_EQ(out.str(), answer ? "yes\n" : "no\n");
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.questions[0].first,
              "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
              "Are you sure you want to continue connecting (yes/no/[fingerprint])?");
    EXPECT_EQ(asker.questions[0].second, "Orvane — SSH");
  }
  EXPECT_TRUE(secrets.asked.empty());
}

TEST(PasswordHelper, NoDisplayAnswersNo) {
  FakeSecrets secrets;
  NoDisplayAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper(kId, "Continue? (YES/NO)", secrets, asker, out), 0);
  EXPECT_EQ(out.str(), "no\n");
}

TEST(PasswordHelper, BrokenOutputStillExitsZero) {
  FakeSecrets secrets;
  secrets.stored[std::string(kId)] = kSecret;
  FakeAsker asker;
  // A stream whose every write fails and throws, like a closed pipe with exceptions enabled.
  struct FailingBuffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  EXPECT_EQ(run_password_helper(kId, "password:", secrets, asker, out), 0);
}

}  // namespace
}  // namespace orvane::ssh
