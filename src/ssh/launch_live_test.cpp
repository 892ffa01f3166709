// A saved connection opened for real: connection_launch builds the client's command line, the
// pty layer runs the OpenSSH client against an sshd on 127.0.0.1, and the client asks the
// password helper (ssh_askpass_probe, which calls run_password_helper against the Secret
// Service) for the stored password. Runs as root inside scripts/with-secret-service.sh.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "credentials/secret_service_backend.hpp"
#include "credentials/vault_key_store.hpp"
#include "lib/app_info/app_info.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "pty/pty_manager.hpp"
#include "pty/recording_channel.hpp"
#include "ssh/first_use.hpp"
#include "ssh/launch_command.hpp"
#include "ssh/testing/test_sshd.hpp"

extern char** environ;

namespace orvane::ssh {
namespace {

using namespace std::chrono_literals;

// Spaces, quotes, shell and SSH-ish symbols, and a non-ASCII letter.
const std::string kPassword = "c0rrect horse \"batt'ery\" $HOME & ;|\\ ü #!";
const std::string kUserName = "orvssh" + std::to_string(::getpid() % 100000);
// A second account on the same server, used as the jump host's login.
const std::string kJumpPassword = "jump pass 'word' ü";
const std::string kJumpName = "orvjmp" + std::to_string(::getpid() % 100000);

// How often sshd logged `what` ("Failed password for NAME").
std::size_t log_count(const std::string& log, const std::string& what) {
  std::size_t n = 0;
  for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
  return n;
}

using RecordingEvents = orvane::testing::RecordingEventSink;

class LiveSsh : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) return;
    auto made = testing::TestUser::create(kUserName, kPassword);
    ASSERT_TRUE(made) << made.error();
    user = std::move(*made);
    auto jump_made = testing::TestUser::create(kJumpName, kJumpPassword);
    ASSERT_TRUE(jump_made) << jump_made.error();
    jump_user = std::move(*jump_made);
    auto started = testing::TestSshd::start({kUserName, kJumpName});
    ASSERT_TRUE(started) << started.error();
    sshd = std::move(*started);
  }
  static void TearDownTestSuite() {
    sshd.reset();
    user.reset();
    jump_user.reset();
  }

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for useradd and sshd";
    ASSERT_TRUE(sshd && user && jump_user);
  }

  void TearDown() override {
    if (!sshd) return;
    // The password never reaches the command line, the data folder, the events or a log.
    for (const auto& arg : spec_args) EXPECT_EQ(arg.find(kPassword), std::string::npos) << arg;
    EXPECT_TRUE(testing::files_containing(data.path(), kPassword).empty());
    EXPECT_EQ(events.text().find(kPassword), std::string::npos);
    EXPECT_EQ(sshd->log().find(kPassword), std::string::npos);
    EXPECT_EQ(output.find(kPassword), std::string::npos);
    if (!id.empty()) credentials.store_secret(credentials::kSshService, id, "");
  }

  // Saves a connection with the given extra arguments and remembers its id.
  void save_connection(const std::string& extra, vault::AuthKind auth = vault::AuthKind::Password,
                       const std::string& identity_file = "") {
    vault::Connection c;
    c.host = "127.0.0.1";
    c.port = sshd->port();
    c.user = kUserName;
    c.auth = auth;
    c.identity_file = identity_file;
    c.extra_arguments = "-o UserKnownHostsFile=" + (data.path() / "known_hosts").string() + " " + extra;
    auto saved = store.with_lock([&](vault::VaultState& s) { return s.save(c); });
    ASSERT_TRUE(saved) << saved.error();
    id = saved->id;
  }

  // What sshd logged since this test's launch (the server is shared by the whole suite).
  std::string log_since_launch() const { return sshd->log().substr(std::min(log_start, sshd->log().size())); }

  // Launches the saved connection in a real terminal.
  void launch() {
    log_start = sshd->log().size();
    auto spec = connection_launch(store, credentials, events, LaunchRequest{id, 100, 30, true}, platform);
    ASSERT_TRUE(spec) << spec.error();
    spec_json = spec->to_json();
    spec_args = spec->args;
    auto pty_spec = pty::pty_spec_from_json(spec_json);  // as it travels over the bridge
    ASSERT_TRUE(pty_spec) << pty_spec.error();
    auto session = manager.spawn(*pty_spec, "main", on_data, on_exit);
    ASSERT_TRUE(session) << session.error();
    session_id = *session;
  }

  std::int64_t exit_code() {
    auto code = on_exit->wait_json(30s);
    output = on_data->output();
    return code ? code->get<std::int64_t>() : -1000;
  }

  static inline std::unique_ptr<testing::TestUser> user;
  static inline std::unique_ptr<testing::TestUser> jump_user;
  static inline std::unique_ptr<testing::TestSshd> sshd;

  testing::TempDir data;
  std::unique_ptr<credentials::Backend> backend = credentials::make_secret_service_backend();
  credentials::CredentialStore credentials{*backend};
  credentials::CredentialVaultKeyStore keys{credentials};
  vault::VaultStore store{keys, [this] { return data.path() / "connections.json"; }};
  RecordingEvents events;
  LaunchPlatform platform = [] {
    auto p = LaunchPlatform::native();
    p.askpass_program = [] { return std::optional<std::string>(ORVANE_ASKPASS_PROBE); };
    return p;
  }();
  pty::PtyManager manager;
  std::shared_ptr<pty::RecordingChannel> on_data = std::make_shared<pty::RecordingChannel>();
  std::shared_ptr<pty::RecordingChannel> on_exit = std::make_shared<pty::RecordingChannel>();
  std::string id;
  Json spec_json;
  std::vector<std::string> spec_args;
  pty::SessionId session_id = 0;
  std::string output;
  std::size_t log_start = 0;
};

const std::string kAcceptHost = "-o StrictHostKeyChecking=no ";
const std::string kRemoteCommand = "-o \"RemoteCommand=echo orvane-$((6*7)); exit 3\"";

TEST_F(LiveSsh, StoredPasswordLogsInWithoutTyping) {
  save_connection(kAcceptHost + kRemoteCommand);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, kPassword));
  launch();
  EXPECT_EQ(spec_json["command"], app_info::ssh_path(process_environment()));
  EXPECT_TRUE(spec_json["command"].get<std::string>().ends_with("/ssh")) << spec_json["command"];
  EXPECT_EQ(spec_json["env"]["SSH_ASKPASS_REQUIRE"], "force");
  EXPECT_EQ(spec_json["env"]["ORVANE_ASKPASS_ID"], id);
  EXPECT_EQ(exit_code(), 3) << output;  // the remote command's own exit status
  EXPECT_NE(output.find("orvane-42"), std::string::npos) << output;
  EXPECT_EQ(output.find("password:"), std::string::npos) << output;  // nothing was asked in the terminal
  EXPECT_NE(sshd->log().find("Accepted password for " + kUserName), std::string::npos) << sshd->log();
}

TEST_F(LiveSsh, InteractiveShellAfterStoredPassword) {
  save_connection(kAcceptHost);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, kPassword));
  launch();
  ASSERT_TRUE(manager.write(session_id, "echo \"$TERM $TERM_PROGRAM\"; exit 7\r"));
  EXPECT_EQ(exit_code(), 7) << output;
  // TERM set by the launch environment; TERM_PROGRAM forwarded by SendEnv and accepted by the server.
  EXPECT_NE(output.find("xterm-256color Orvane"), std::string::npos) << output;
}

TEST_F(LiveSsh, WrongStoredPasswordIsTriedOnceThenTheUserIsAsked) {
  save_connection(kAcceptHost + kRemoteCommand);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, "not the password"));
  launch();
  // The client's retry is put to the user in the terminal instead of sending the stored text again.
  ASSERT_TRUE(on_data->wait_output(kUserName + "@127.0.0.1's password: ", 20s)) << on_data->output();
  ASSERT_TRUE(manager.write(session_id, kPassword + "\r"));
  EXPECT_EQ(exit_code(), 3) << output;
  EXPECT_NE(output.find("orvane-42"), std::string::npos) << output;
  EXPECT_EQ(log_count(log_since_launch(), "Failed password for " + kUserName), 1u) << log_since_launch();
}

TEST_F(LiveSsh, WrongStoredPasswordAndNothingTypedEndsWithTheClientsFailure) {
  save_connection(kAcceptHost + "-o NumberOfPasswordPrompts=2 " + kRemoteCommand);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, "not the password"));
  launch();
  ASSERT_TRUE(on_data->wait_output(kUserName + "@127.0.0.1's password: ", 20s)) << on_data->output();
  ASSERT_TRUE(manager.write(session_id, "\r"));  // an empty answer
  EXPECT_EQ(exit_code(), 255) << output;
  EXPECT_NE(output.find("Permission denied"), std::string::npos) << output;
  EXPECT_EQ(output.find("orvane-42"), std::string::npos);
}

// One server is both the jump host (for a second account) and the target. The jump host's
// password prompt names the jump account, so the stored password is not given to it: the user
// types the jump password, and the stored one answers the target alone.
TEST_F(LiveSsh, JumpHostNeverReceivesTheStoredPassword) {
  auto config = data.path() / "client_config";
  std::ofstream(config) << "StrictHostKeyChecking no\nUserKnownHostsFile " << (data.path() / "known_hosts").string()
                        << "\n";
  save_connection("-F " + config.string() + " -J " + kJumpName + "@127.0.0.1:" + std::to_string(sshd->port()) + " " +
                  kRemoteCommand);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, kPassword));
  launch();
  EXPECT_EQ(spec_json["env"]["ORVANE_ASKPASS_DESTINATION"], kUserName + "@127.0.0.1");
  ASSERT_TRUE(on_data->wait_output(kJumpName + "@127.0.0.1's password: ", 20s)) << on_data->output();
  ASSERT_TRUE(manager.write(session_id, kJumpPassword + "\r"));
  EXPECT_EQ(exit_code(), 3) << output;
  EXPECT_NE(output.find("orvane-42"), std::string::npos) << output;
  std::string log = log_since_launch();
  EXPECT_NE(log.find("Accepted password for " + kJumpName), std::string::npos) << log;
  EXPECT_NE(log.find("Accepted password for " + kUserName), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed password"), std::string::npos) << log;
  EXPECT_EQ(output.find(kJumpPassword), std::string::npos) << output;  // typed without echo
}

TEST_F(LiveSsh, WithoutAStoredSecretTheClientAsksInTheTerminal) {
  save_connection(kAcceptHost + kRemoteCommand);
  launch();
  EXPECT_EQ(spec_json["env"], (Json{{"TERM", "xterm-256color"}}));
  ASSERT_TRUE(on_data->wait_output(kUserName + "@127.0.0.1's password: ", 20s)) << on_data->output();
  ASSERT_TRUE(manager.write(session_id, kPassword + "\r"));
  EXPECT_EQ(exit_code(), 3) << output;
  EXPECT_NE(output.find("orvane-42"), std::string::npos) << output;
}

TEST_F(LiveSsh, KeyFileWithStoredPassphraseFromTheProfileFolder) {
  // The key lives in a stand-in profile folder, written as "~/.ssh/..." in the connection.
  testing::TempDir home;
  std::filesystem::create_directories(home.path() / ".ssh");
  auto key = home.path() / ".ssh" / "id_orvane";
  const std::string passphrase = "key pass \"phrase\" ü $1";
  auto made = testing::run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-f", key.string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  auto pub = testing::run_program({"cat", key.string() + ".pub"});
  ASSERT_TRUE(user->authorize_key(pub.output));
  platform.home = [&] { return home.path().string(); };

  save_connection(kAcceptHost + "-o IdentitiesOnly=yes -o PreferredAuthentications=publickey " + kRemoteCommand,
                  vault::AuthKind::IdentityFile, "~/.ssh/id_orvane");
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, passphrase));
  launch();
  auto i = std::find(spec_args.begin(), spec_args.end(), "-i");
  ASSERT_NE(i, spec_args.end());
  EXPECT_EQ(*(i + 1), key.string());
  EXPECT_EQ(exit_code(), 3) << output;
  EXPECT_NE(output.find("orvane-42"), std::string::npos) << output;
  EXPECT_NE(sshd->log().find("Accepted publickey for " + kUserName), std::string::npos) << sshd->log();
  EXPECT_EQ(output.find(passphrase), std::string::npos);
}

TEST_F(LiveSsh, UnknownHostKeyQuestionWithoutADisplayIsAnsweredNo) {
  save_connection("-o StrictHostKeyChecking=ask " + kRemoteCommand);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, id, kPassword));
  launch();
  EXPECT_EQ(exit_code(), 255) << output;
  EXPECT_NE(output.find("Host key verification failed"), std::string::npos) << output;
}

// The helper process itself, answering into a pipe that the client has already closed.
int probe_into_closed_pipe(const std::string& askpass_id, const std::string& prompt,
                           const std::vector<std::string>& launch_env = {}) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::string id_var = "ORVANE_ASKPASS_ID=" + askpass_id;
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(id_var.data());
  for (const auto& var : launch_env) env.push_back(const_cast<char*>(var.c_str()));
  env.push_back(nullptr);
  std::string program = ORVANE_ASKPASS_PROBE;
  std::vector<char*> argv{program.data(), const_cast<char*>(prompt.c_str()), nullptr};
  // As the client starts it: with the default SIGPIPE action (this test process, through GLib,
  // ignores SIGPIPE, which a child would otherwise inherit).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(PasswordHelperProcess, AnswerIntoAClosedPipeStillExitsZero) {
  auto backend = credentials::make_secret_service_backend();
  credentials::CredentialStore store(*backend);
  const std::string id = "5E1F0000-0000-4000-8000-00000000C105";
  ASSERT_TRUE(store.store_secret(credentials::kSshService, id, "pw"));
  const std::vector<std::string> launch_env{"ORVANE_ASKPASS_DESTINATION=ana@127.0.0.1",
                                            "ORVANE_ASKPASS_TOKEN=" + new_launch_token()};
  EXPECT_EQ(probe_into_closed_pipe(id, "ana@127.0.0.1's password: ", launch_env), 0);
  EXPECT_EQ(probe_into_closed_pipe(id, "Continue (yes/no)? "), 0);
  EXPECT_EQ(probe_into_closed_pipe(id, "Verification code: "), 1);
  store.store_secret(credentials::kSshService, id, "");
}

}  // namespace
}  // namespace orvane::ssh
