/*
 * Exercises the password helper without a system keyring, dialog or terminal: Helper wires the
 * real credential store over a memory backend, a fake question box, a set of claimed tokens and a
 * scripted user into one HelperPorts. Each answer call gives back the exit code and the exact
 * output bytes, while claims, asked prompts and error text stay in the Helper, so a test can play
 * several prompts of one launch. Tables cover the decisions made within a single call; separate
 * tests cover sequences, failures and output. The last test runs a child process and compares what
 * arrives from it.
 */
#include "ssh/password_helper.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include "credentials/memory_backend.hpp"
#include "ssh/client_config.hpp"
#include "ssh/testing/test_child.hpp"

namespace orvane::ssh {
namespace {

// The real credential store over the in-memory backend.
struct Secrets {
  // Declared before the store because members are initialised in declaration order and the store
  // is built from the backend.
  credentials::MemoryBackend backend;
  credentials::CredentialStore store{backend};
  void put(std::string_view id, std::string_view secret) {
    // A failed assertion returns from put alone: the test is marked as failed, but its body goes
    // on without the entry.
    ASSERT_TRUE(store.write_text(credentials::kSshService, id, secret).has_value());
  }
};

// Records each question with its caption and replies with the current value of answer, so a test
// can check what a dialog would have been given.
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
const std::string kToken = "0123456789abcdef0123456789abcdef";
const SecretScope kAnaAtHost{SecretScope::Kind::Password, "ana@127.0.0.1"};

// The helper's outside world: the real credential store in memory, a question box, a one-time
// claim that remembers its tokens, and a user at the terminal.
struct Helper {
  Secrets secrets;
  FakeAsker asker;
  std::set<std::string> claimed;
  // Reset it to play a launch with nobody at the terminal: ask_user then returns nothing and the
  // helper exits with 1.
  std::optional<std::string> typed = "typed by the user";
  std::vector<std::string> asked_user;
  // The ports hold references to secrets and asker, and the lambdas capture this, so a Helper must
  // stay where it was built. insert reports true only for a token not yet in the set, which is the
  // one-time claim the helper expects.
  HelperPorts ports{secrets.store, asker,
                    [this](std::string_view token) { return claimed.insert(std::string(token)).second; },
                    [this](std::string_view prompt) -> std::optional<credentials::SecretText> {
                      // Recorded before typed is looked at, so a prompt counts as asked even when
                      // nobody answers it.
                      asked_user.emplace_back(prompt);
                      if (!typed) return std::nullopt;
                      return credentials::SecretText(*typed);
                    }};

  // Grows over all calls of answer, unlike the output, which starts empty each time.
  std::string errors;  // what the client's terminal was told

  // Every call carries the same kToken, so a second call on one Helper is a retry within the same
  // launch; a new Helper has no claims yet.
  std::pair<int, std::string> answer(std::string_view prompt, std::optional<SecretScope> scope = kAnaAtHost,
                                     std::string_view askpass_id = kId) {
    std::ostringstream out, err;
    int code = run_password_helper(AskpassCall{std::string(askpass_id), std::string(prompt), std::move(scope), kToken},
                                   ports, out, err);
    errors += err.str();
    return {code, out.str()};
  }
};

using Answer = std::pair<int, std::string>;

// One row: stored says whether the entry exists before the call, answer pairs the exit code with
// the output, and user_asked says whether the prompt must reach the terminal.
struct PromptCase {
  const char* name;
  std::string prompt;
  std::optional<SecretScope> scope;
  bool stored;
  Answer answer;
  bool user_asked;
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name in a failure instead
// of the struct's bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PasswordPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PasswordPrompt, StoredSecretOnlyForItsOwnQuestion) {
  const auto& c = GetParam();
  // A fresh Helper per row means the token is unclaimed, so only prompt, scope and store decide
  // the outcome.
  Helper h;
  if (c.stored) h.secrets.put(kId, kSecret);
  EXPECT_EQ(h.answer(c.prompt, c.scope), c.answer);
  EXPECT_EQ(h.asked_user, c.user_asked ? std::vector<std::string>{c.prompt} : std::vector<std::string>{});
  // No row contains yes/no, so the question box must stay untouched.
  EXPECT_TRUE(h.asker.questions.empty());
}

const SecretScope kKey{SecretScope::Kind::KeyPassphrase, "/root/.ssh/id_ed25519"};
// Uses kSecret, which must stay above it: globals like these are initialised in the order of the
// source file. The line feed is the one the helper adds.
const Answer kStored{0, kSecret + "\n"};
const Answer kTyped{0, "typed by the user\n"};
const Answer kNothing{1, ""};

INSTANTIATE_TEST_SUITE_P(
    Table, PasswordPrompt,
    ::testing::Values(
        PromptCase{"openssh_password", "ana@127.0.0.1's password: ", kAnaAtHost, true, kStored, false},
        PromptCase{"pam_password_capital", "(ana@127.0.0.1) Password: ", kAnaAtHost, true, kStored, false},
        PromptCase{"passphrase", "Enter passphrase for key '/root/.ssh/id_ed25519': ", kKey, true, kStored, false},
        PromptCase{"jump_host_asks_the_user", "jump@10.0.0.1's password: ", kAnaAtHost, true, kTyped, true},
        PromptCase{"bare_password_asks_the_user", "PASSWORD:", kAnaAtHost, true, kTyped, true},
        PromptCase{"other_key_asks_the_user", "Enter passphrase for key 'k': ", kKey, true, kTyped, true},
        PromptCase{"password_to_a_key_scope_asks_the_user", "ana@127.0.0.1's password: ", kKey, true, kTyped, true},
        PromptCase{"no_scope_asks_the_user", "ana@127.0.0.1's password: ", std::nullopt, true, kTyped, true},
        PromptCase{"password_not_stored", "ana@127.0.0.1's password: ", kAnaAtHost, false, kNothing, false},
        PromptCase{"passphrase_not_stored", "Enter passphrase for key '/root/.ssh/id_ed25519': ", kKey, false, kNothing,
                   false},
        PromptCase{"unknown_prompt", "Verification code: ", kAnaAtHost, true, kNothing, false},
        PromptCase{"empty_prompt", "", kAnaAtHost, true, kNothing, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call claims the token and gets the secret; the second finds it claimed and falls
// through to the user.
TEST(PasswordHelper, TheStoredSecretIsTriedOncePerLaunch) {
  Helper h;
  h.secrets.put(kId, kSecret);
  const std::string prompt = "ana@127.0.0.1's password: ";
  EXPECT_EQ(h.answer(prompt), kStored);
  EXPECT_EQ(h.answer(prompt), kTyped);  // the retry after a refused password
  EXPECT_EQ(h.asked_user, std::vector<std::string>{prompt});
  h.typed.reset();  // nobody at the terminal
  EXPECT_EQ(h.answer(prompt), kNothing);
}

// The order matters: the jump host asks first, its prompt fails prompt_asks_for, and so the token
// is still unclaimed when the connection's own prompt arrives.
TEST(PasswordHelper, AQuestionForAnotherHostDoesNotUseUpTheSecret) {
  Helper h;
  h.secrets.put(kId, kSecret);
  EXPECT_EQ(h.answer("jump@bastion's password: "), kTyped);
  EXPECT_EQ(h.answer("ana@127.0.0.1's password: "), kStored);
}

// The two ids differ only in letter case and hold different secrets, so a helper that upper-cased
// the id would answer "upper".
TEST(PasswordHelper, ReadsTheEntryOfTheGivenIdUnchanged) {
  Helper h;
  h.secrets.put("ABC-LOWER", "upper");
  h.secrets.put("abc-lower", "lower");
  EXPECT_EQ(h.answer("ana@127.0.0.1's password: ", kAnaAtHost, "abc-lower"), (Answer{0, "lower\n"}));
}

TEST(PasswordHelper, UnreachableKeyringSaysWhyAsksTheUserAndKeepsTheFirstUse) {
  Helper h;
  h.secrets.put(kId, kSecret);
  // Set after put, which needs a working backend.
  h.secrets.backend.fail_with(credentials::no_storage_access("the daemon did not answer"));
  EXPECT_EQ(h.answer("ana@127.0.0.1's password: "), kTyped);
  EXPECT_NE(h.errors.find(kKeyringUnreachable), std::string::npos) << h.errors;
  EXPECT_NE(h.errors.find("the daemon did not answer"), std::string::npos) << h.errors;
  // The claim comes only after the keyring has answered, so this launch may still use the secret
  // later.
  EXPECT_TRUE(h.claimed.empty());
  h.typed.reset();  // nobody at the terminal
  EXPECT_EQ(h.answer("ana@127.0.0.1's password: "), kNothing);
}

// An empty secret is still a stored one: the optional holds empty text, so the exit code is 0,
// where a missing entry would give 1 and no line.
TEST(PasswordHelper, EmptyStoredSecretIsAnEmptyLine) {
  Helper h;
  h.secrets.put(kId, "");
  EXPECT_EQ(h.answer("ana@127.0.0.1's password: "), (Answer{0, "\n"}));
}

TEST(PasswordHelper, YesNoQuestionGoesToTheUserEvenWithASecret) {
  Helper h;
  h.secrets.put(kId, kSecret);
  // Read after put, so that storing the entry does not count as a call by the helper.
  int calls_before = h.secrets.backend.calls();
  const std::string prompt =
      "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
      "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
  for (bool answer : {true, false}) {
    h.asker.answer = answer;
    // Cleared so that the check for exactly one question also holds in the second round.
    h.asker.questions.clear();
    EXPECT_EQ(h.answer(prompt), (Answer{0, answer ? "yes\n" : "no\n"}));
    ASSERT_EQ(h.asker.questions.size(), 1u);
    // The prompt's final space is gone because the helper trims the ends before asking; the line
    // break inside stays.
    EXPECT_EQ(h.asker.questions[0].first,
              "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
              "Are you sure you want to continue connecting (yes/no/[fingerprint])?");
    EXPECT_EQ(h.asker.questions[0].second, "Orvane — SSH");
  }
  EXPECT_EQ(h.secrets.backend.calls(), calls_before);
  EXPECT_TRUE(h.claimed.empty());
  EXPECT_TRUE(h.asked_user.empty());
}

TEST(PasswordHelper, NoDisplayAnswersNo) {
  Helper h;
  NoDisplayAsker asker;
  // Only the asker is replaced. The borrowed lambdas still act on h, which therefore has to
  // outlive these ports.
  HelperPorts ports{h.secrets.store, asker, h.ports.claim_first_use, h.ports.ask_user};
  std::ostringstream out, err;
  // The capitals in YES/NO are found because the helper searches a lower-cased copy of the prompt.
  EXPECT_EQ(
      run_password_helper(AskpassCall{std::string(kId), "Continue? (YES/NO)", kAnaAtHost, kToken}, ports, out, err), 0);
  EXPECT_EQ(out.str(), "no\n");
}

TEST(PasswordHelper, BrokenOutputStillExitsZero) {
  Helper h;
  h.secrets.put(kId, kSecret);
  // A stream whose every write fails and throws, like a closed pipe with exceptions enabled.
  struct FailingBuffer : std::streambuf {
    // The buffer has no put area, so each character lands here; the eof makes the stream set
    // badbit, and the exception mask below turns that into a throw.
    int_type overflow(int_type) override { return traits_type::eof(); }
  } buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  std::ostringstream err;
  // write_line swallows the exception, and the code stays 0 because having an answer decides it,
  // not delivering it.
  EXPECT_EQ(run_password_helper(AskpassCall{std::string(kId), "ana@127.0.0.1's password: ", kAnaAtHost, kToken},
                                h.ports, out, err),
            0);
}

struct EnvCase {
  const char* name;
  MapEnvironment env;
  std::optional<SecretScope> scope;
};
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class AskpassEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(AskpassEnvironment, ScopeFromTheLaunch) {
  auto call = askpass_call("ID", "p", GetParam().env);
  EXPECT_EQ(call.askpass_id, "ID");
  EXPECT_EQ(call.prompt, "p");
  EXPECT_EQ(call.scope, GetParam().scope);
}

// With both variables set no scope results, since each branch of askpass_call requires the other
// variable to be absent.
INSTANTIATE_TEST_SUITE_P(
    Table, AskpassEnvironment,
    ::testing::Values(
        EnvCase{"destination",
                {{"ORVANE_ASKPASS_DESTINATION", "ana@h"}},
                SecretScope{SecretScope::Kind::Password, "ana@h"}},
        EnvCase{"key", {{"ORVANE_ASKPASS_KEY", "/k"}}, SecretScope{SecretScope::Kind::KeyPassphrase, "/k"}},
        EnvCase{
            "both_is_unclear", {{"ORVANE_ASKPASS_DESTINATION", "ana@h"}, {"ORVANE_ASKPASS_KEY", "/k"}}, std::nullopt},
        EnvCase{"neither", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A launch without a token yields an empty string, not a missing value.
TEST(AskpassEnvironment, TokenFromTheLaunch) {
  EXPECT_EQ(askpass_call("ID", "p", MapEnvironment{{"ORVANE_ASKPASS_TOKEN", kToken}}).token, kToken);
  EXPECT_EQ(askpass_call("ID", "p", MapEnvironment{}).token, "");
}

// The whole helper process, run as the client runs it with its output on a pipe (read here the
// way the client's settings are read): the answer's bytes are exactly the line, on every system
// (no CR LF from a C runtime's text mode).
TEST(PasswordHelperProcess, AnswersWithExactlyTheLine) {
  auto output = client_config(testing::test_child_path(), {"helper", "Are you sure you want to continue (yes/no)?"});
  // Comparing with a whole optional also fails the test when the child gives no result at all.
  EXPECT_EQ(output, std::optional<std::string>("yes\n"));
}

}  // namespace
}  // namespace orvane::ssh
