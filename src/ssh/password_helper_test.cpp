#include "ssh/password_helper.hpp"

#include <gtest/gtest.h>

#include "credentials/memory_backend.hpp"
#include <sstream>

namespace orvane::ssh {
namespace {

// The real credential store over the in-memory backend.
struct Secrets {
  credentials::MemoryBackend backend;
  credentials::CredentialStore store{backend};
  void put(std::string_view id, std::string_view secret) {
    ASSERT_TRUE(store.write_text(credentials::kSshService, id, secret).has_value());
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
  Secrets secrets;
  if (c.stored) secrets.put(kId, kSecret);
  FakeAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper(kId, c.prompt, secrets.store, asker, out), c.exit_code);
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
  Secrets secrets;
  secrets.put("ABC-LOWER", "upper");
  secrets.put("abc-lower", "lower");
  FakeAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper("abc-lower", "Password:", secrets.store, asker, out), 0);
  EXPECT_EQ(out.str(), "lower\n");
}

TEST(PasswordHelper, FailingStoreExitsOneWithoutOutput) {
  Secrets secrets;
  secrets.put(kId, kSecret);
  secrets.backend.fail_with(credentials::no_storage_access("Windows ERROR_NO_SUCH_LOGON_SESSION"));
  FakeAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper(kId, "Password:", secrets.store, asker, out), 1);
  EXPECT_EQ(out.str(), "");
}

TEST(PasswordHelper, EmptyStoredSecretIsAnEmptyLine) {
  Secrets secrets;
  secrets.put(kId, "");
  FakeAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper(kId, "Password:", secrets.store, asker, out), 0);
  EXPECT_EQ(out.str(), "\n");
}

TEST(PasswordHelper, YesNoQuestionGoesToTheUserEvenWithASecret) {
  Secrets secrets;
  secrets.put(kId, kSecret);
  int calls_before = secrets.backend.calls();
  const std::string prompt =
      "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
      "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
  for (bool answer : {true, false}) {
    FakeAsker asker;
    asker.answer = answer;
    std::ostringstream out;
    EXPECT_EQ(run_password_helper(kId, prompt, secrets.store, asker, out), 0);
    EXPECT_EQ(out.str(), answer ? "yes\n" : "no\n");
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.questions[0].first,
              "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
              "Are you sure you want to continue connecting (yes/no/[fingerprint])?");
    EXPECT_EQ(asker.questions[0].second, "Orvane — SSH");
  }
  EXPECT_EQ(secrets.backend.calls(), calls_before);
}

TEST(PasswordHelper, NoDisplayAnswersNo) {
  Secrets secrets;
  NoDisplayAsker asker;
  std::ostringstream out;
  EXPECT_EQ(run_password_helper(kId, "Continue? (YES/NO)", secrets.store, asker, out), 0);
  EXPECT_EQ(out.str(), "no\n");
}

TEST(PasswordHelper, BrokenOutputStillExitsZero) {
  Secrets secrets;
  secrets.put(kId, kSecret);
  FakeAsker asker;
  // A stream whose every write fails and throws, like a closed pipe with exceptions enabled.
  struct FailingBuffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  EXPECT_EQ(run_password_helper(kId, "password:", secrets.store, asker, out), 0);
}

}  // namespace
}  // namespace orvane::ssh
