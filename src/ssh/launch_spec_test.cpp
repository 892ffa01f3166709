/*
 * Checks the launch description from its parts up to its JSON form. Three tables drive the
 * argument order, the keep-alive override and the destination refusal; plain tests then cover the
 * environment, the passphrase scope, the bridge text and the lookup of the running executable.
 * Expected values are compared whole and in order, so moving an option or a variable fails a test
 * even when the client would behave the same. The target helper supplies the connection that most
 * of these cases start from.
 */
#include "ssh/launch_spec.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ssh/askpass_program.hpp"

namespace orvane::ssh {
namespace {

using Args = std::vector<std::string>;

// Present in every expected argument list, since ssh_arguments adds these whatever the auth kind;
// a change to the forwarded names or their order has to be repeated here and in the BridgeForm
// text.
const Args kSendEnv{"-o", "SendEnv=COLORTERM", "-o", "SendEnv=TERM_PROGRAM", "-o", "SendEnv=TERM_PROGRAM_VERSION"};
const Args kKeepAlive{"-o", "ServerAliveInterval=30", "-o", "ServerAliveCountMax=3"};
const Args kPasswordOnly{"-o", "PreferredAuthentications=password,keyboard-interactive", "-o",
                         "PubkeyAuthentication=no"};

// Joins groups of arguments into one flat list, so an expected value reads in the same blocks that
// ssh_arguments appends.
Args cat(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The extra tokens come before the identity path here, the reverse of the field order in
// SshTarget. Both are strings, so swapped arguments would still compile.
SshTarget target(std::int64_t port = 22, std::string user = "", AuthKind auth = AuthKind::Automatic,
                 std::string extra = "", std::string identity = "") {
  return SshTarget{"0F6B1C1E-AAAA-4BBB-8CCC-DDDDDDDDDDDD",
                   "example.org",
                   port,
                   std::move(user),
                   auth,
                   std::move(identity),
                   std::move(extra)};
}

struct ArgCase {
  const char* name;
  SshTarget target;
  bool keep_alive;
  Args expected;
};
// GoogleTest finds this overload through the namespace of ArgCase and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class SshArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(SshArguments, ComeInOrder) {
  const auto& c = GetParam();
  // The file lookup answers false for every path, so the results don't depend on the disk of the
  // machine running the test; "~/" resolves against /home/ana.
  KeyPathContext keys{"/home/ana", PathStyle::Posix, [](const std::string&) { return false; }};
  EXPECT_EQ(ssh_arguments(c.target, c.keep_alive, keys), c.expected);
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores. In interval_joined_any_case the space splits the text into two tokens, and the
// first alone, without its value, is enough to drop the keep-alive pair. A count alone doesn't
// drop it: the built-in pair stays in front and the extra count follows.
INSTANTIATE_TEST_SUITE_P(
    Table, SshArguments,
    ::testing::Values(
        ArgCase{"plain_seven", target(), false, cat({kSendEnv, {"example.org"}})},
        ArgCase{"keep_alive_first", target(), true, cat({kKeepAlive, kSendEnv, {"example.org"}})},
        ArgCase{"interval_after_separate_o", target(22, "", AuthKind::Automatic, "-o ServerAliveInterval=5"), true,
                cat({kSendEnv, {"-o", "ServerAliveInterval=5", "example.org"}})},
        ArgCase{"interval_joined_any_case", target(22, "", AuthKind::Automatic, "-oserveraliveINTERVAL 5"), true,
                cat({kSendEnv, {"-oserveraliveINTERVAL", "5", "example.org"}})},
        ArgCase{"count_alone_keeps_keep_alive", target(22, "", AuthKind::Automatic, "-o ServerAliveCountMax=9"), true,
                cat({kKeepAlive, kSendEnv, {"-o", "ServerAliveCountMax=9", "example.org"}})},
        ArgCase{"port_after_send_env", target(2222, "ana"), false, cat({kSendEnv, {"-p", "2222", "ana@example.org"}})},
        ArgCase{"password_after_port_before_extra", target(2222, "ana", AuthKind::Password, "-v"), true,
                cat({kKeepAlive, kSendEnv, {"-p", "2222"}, kPasswordOnly, {"-v", "ana@example.org"}})},
        ArgCase{"identity_file_resolved", target(22, "ana", AuthKind::IdentityFile, "", "~/.ssh/id_ed25519"), false,
                cat({kSendEnv, {"-i", "/home/ana/.ssh/id_ed25519", "ana@example.org"}})},
        ArgCase{"identity_file_blank_path", target(22, "ana", AuthKind::IdentityFile, "", "   "), false,
                cat({kSendEnv, {"ana@example.org"}})},
        ArgCase{"automatic_ignores_identity", target(22, "", AuthKind::Automatic, "", "~/.ssh/id"), false,
                cat({kSendEnv, {"example.org"}})},
        ArgCase{"extra_tokens_in_order", target(22, "", AuthKind::Automatic, "-J bastion -L 8080:localhost:80"), false,
                cat({kSendEnv, {"-J", "bastion", "-L", "8080:localhost:80", "example.org"}})}),
    [](const auto& info) { return std::string(info.param.name); });

struct OverrideCase {
  const char* token;
  bool overrides;
};
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.token; }

class KeepAliveOverride : public ::testing::TestWithParam<OverrideCase> {};

// Tokens are tested one at a time, already split, so a separate "-o" and the option after it are
// two independent questions.
TEST_P(KeepAliveOverride, Detects) { EXPECT_EQ(overrides_keep_alive(GetParam().token), GetParam().overrides); }

// A bare "-o" has nothing left once its prefix is stripped, so it gives false and the token after
// it decides. In "x-oServerAliveInterval=1" the leading x stops the stripping at once, which shows
// that the name must come first and not merely occur somewhere.
INSTANTIATE_TEST_SUITE_P(Table, KeepAliveOverride,
                         ::testing::Values(OverrideCase{"ServerAliveInterval=10", true},
                                           OverrideCase{"-oServerAliveInterval=10", true},
                                           OverrideCase{"-O-o  serveraliveinterval 10", true},
                                           OverrideCase{"-o", false}, OverrideCase{"ServerAliveCountMax=1", false},
                                           OverrideCase{"x-oServerAliveInterval=1", false}));

struct RefusalCase {
  const char* name;
  const char* host;
  const char* user;
  // Holds nullopt when the destination is accepted, otherwise the exact message expected.
  std::optional<std::string_view> refusal;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DestinationRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DestinationRefusal, RefusesWhatTheClientWouldReadAsAnOption) {
  // Compares the text of the messages, not their addresses.
  EXPECT_EQ(destination_refusal(GetParam().host, GetParam().user), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DestinationRefusal,
    ::testing::Values(RefusalCase{"plain", "example.org", "ana", std::nullopt},
                      RefusalCase{"no_user", "example.org", "", std::nullopt},
                      RefusalCase{"dash_inside", "my-host", "ana-b", std::nullopt},
                      RefusalCase{"host_option", "-oProxyCommand=sh", "", kHostLooksLikeOption},
                      RefusalCase{"host_option_after_space", " \u3000-p1", "ana", kHostLooksLikeOption},
                      RefusalCase{"host_first", "-a", "-b", kHostLooksLikeOption},
                      RefusalCase{"user_option", "example.org", "-oProxyCommand=sh", kUserLooksLikeOption},
                      RefusalCase{"lone_dash_user", "example.org", "-", kUserLooksLikeOption}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts from two combinations that do yield the helper variables, then spoils one input at a time
// and expects the environment to fall back to TERM alone.
TEST(SshEnvironment, HelperVariablesOnlyWithAStoredSecretAndItsPrompt) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  const Env term_only{{"TERM", "xterm-256color"}};
  const SecretScope destination{SecretScope::Kind::Password, "ana@example.org"};
  const SecretScope key{SecretScope::Kind::KeyPassphrase, "/home/ana/.ssh/id_ed25519"};
  const std::string token = "0123456789abcdef0123456789abcdef";
  // Fills only the inputs that ssh_environment reads; the size, client and key paths keep their
  // defaults.
  auto env_for = [&](AuthKind auth, bool has_secret, std::optional<std::string> exe, std::optional<SecretScope> scope,
                     std::string launch_token) {
    LaunchInputs in;
    in.has_secret = has_secret;
    in.askpass_program = std::move(exe);
    in.secret_scope = std::move(scope);
    in.launch_token = std::move(launch_token);
    return ssh_environment(target(22, "ana", auth), in);
  };
  // The variables shared by both auth kinds, in the order they are added; the id is the one set by
  // target.
  const Env helper{{"TERM", "xterm-256color"},
                   {"SSH_ASKPASS", "/opt/orvane/orvane"},
                   {"SSH_ASKPASS_REQUIRE", "force"},
                   {"ORVANE_ASKPASS_ID", "0F6B1C1E-AAAA-4BBB-8CCC-DDDDDDDDDDDD"}};
  // Puts the scope variable between the shared ones and the token, because the pairs are compared
  // as an ordered list.
  auto with = [&](std::string name, std::string value) {
    Env env = helper;
    env.emplace_back(std::move(name), std::move(value));
    env.emplace_back("ORVANE_ASKPASS_TOKEN", token);
    return env;
  };
  const std::string exe = "/opt/orvane/orvane";
  EXPECT_EQ(env_for(AuthKind::Password, true, exe, destination, token),
            with("ORVANE_ASKPASS_DESTINATION", "ana@example.org"));
  EXPECT_EQ(env_for(AuthKind::IdentityFile, true, exe, key, token),
            with("ORVANE_ASKPASS_KEY", "/home/ana/.ssh/id_ed25519"));
  EXPECT_EQ(env_for(AuthKind::Password, false, exe, destination, token), term_only);
  // The scope is a password one and the auth is neither password nor key file, so a stored secret
  // alone doesn't bring in the helper.
  EXPECT_EQ(env_for(AuthKind::Automatic, true, exe, destination, token), term_only);
  EXPECT_EQ(env_for(AuthKind::Password, true, std::nullopt, destination, token), term_only);
  // Not knowing which prompt the secret answers, or the scope of the other auth kind: the
  // client asks the user itself.
  EXPECT_EQ(env_for(AuthKind::Password, true, exe, std::nullopt, token), term_only);
  // A passphrase must not answer a password prompt, and the next line checks the reverse.
  EXPECT_EQ(env_for(AuthKind::Password, true, exe, key, token), term_only);
  EXPECT_EQ(env_for(AuthKind::IdentityFile, true, exe, destination, token), term_only);
  EXPECT_EQ(env_for(AuthKind::Password, true, exe, SecretScope{SecretScope::Kind::Password, ""}, token), term_only);
  EXPECT_EQ(env_for(AuthKind::Password, true, exe, destination, ""), term_only);
}

// The subject is the expanded path rather than the saved "~/" text, matching what the -i argument
// carries.
TEST(SshEnvironment, KeyPassphraseScopeIsTheResolvedKeyPath) {
  KeyPathContext paths{"/home/ana", PathStyle::Posix, [](const std::string&) { return false; }};
  SshTarget t = target(22, "ana", AuthKind::IdentityFile);
  t.identity_file = "~/.ssh/id_ed25519";
  EXPECT_EQ(key_passphrase_scope(t, paths),
            (SecretScope{SecretScope::Kind::KeyPassphrase, "/home/ana/.ssh/id_ed25519"}));
  // White space alone counts as no path, so there is no scope, just as ssh_arguments leaves out
  // -i.
  t.identity_file = "  ";
  EXPECT_EQ(key_passphrase_scope(t, paths), std::nullopt);
  EXPECT_EQ(key_passphrase_scope(target(22, "ana", AuthKind::Password), paths), std::nullopt);
}

// Compares the dumped text, so the order of the keys counts as well as their values. Keep-alive is
// off by default in LaunchInputs, which is why the arguments begin with SendEnv.
TEST(SshLaunchSpec, BridgeForm) {
  LaunchInputs in;
  in.cols = 120;
  in.rows = 30;
  in.client = "/usr/bin/ssh";
  auto spec = build_launch_spec(target(), in);
  EXPECT_EQ(spec.to_json().dump(),
            R"({"command":"/usr/bin/ssh","args":["-o","SendEnv=COLORTERM","-o","SendEnv=TERM_PROGRAM","-o",)"
            R"("SendEnv=TERM_PROGRAM_VERSION","example.org"],"cwd":null,"env":{"TERM":"xterm-256color"},)"
            R"("cols":120,"rows":30})");
}

TEST(AskpassProgram, LinkOfAReplacedExecutable) {
  // Static so that the lambda can read it without a capture; changing it between checks changes
  // which path exists.
  static std::string present;
  auto exists = [](const std::string& p) { return p == present; };
  present = "/opt/orvane/orvane";
  EXPECT_EQ(executable_from_link("/opt/orvane/orvane", exists), "/opt/orvane/orvane");
  // The " (deleted)" ending is what Linux adds to the link of a running program whose file was
  // removed or replaced. With a file at the plain path again, that path is the answer.
  EXPECT_EQ(executable_from_link("/opt/orvane/orvane (deleted)", exists), "/opt/orvane/orvane");
  present = "";
  EXPECT_EQ(executable_from_link("/opt/orvane/orvane (deleted)", exists), std::nullopt);
  EXPECT_EQ(executable_from_link("", exists), std::nullopt);
  auto self = running_executable_path();
  // Stops the test here on failure, since the next line dereferences the value.
  ASSERT_TRUE(self);
  // Ties the test to a binary named ssh_tests, so renaming the build target breaks it. The stem
  // leaves out an extension such as .exe, which lets one check serve each platform.
  EXPECT_EQ(std::filesystem::path(*self).stem(), "ssh_tests") << *self;
}

}  // namespace
}  // namespace orvane::ssh
