/*
 * Drives connection_launch against a real vault file in a temporary folder, with secrets in memory
 * and a platform that gives fixed answers, so no client is ever started. A test writes
 * connections.json, may store a secret, launches, and then inspects the returned spec, the file
 * text, the recorded events and the count of sync notifications. The refusal tests compare those
 * same places before and after, to show that a refused launch leaves no trace. The last test goes
 * through the bridge registry instead of calling the function directly.
 */
#include "ssh/launch_command.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>

#include "credentials/memory_backend.hpp"
#include "credentials/vault_key_store.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "lib/testing/temp_dir.hpp"

namespace orvane::ssh {
namespace {

using RecordingEvents = orvane::testing::RecordingEventSink;

using FakeContext = orvane::testing::FakeCallContext;

constexpr std::string_view kStoredId = "0F6B1C1E-AAAA-4BBB-8CCC-DDDDDDDDDDDD";

// A vault on a temporary connections.json, the credential store in memory, and a platform whose
// answers are fixed.
class LaunchTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // The vault gets this path through a lambda that reads the member when called, so a test can
  // move the file by assigning here.
  std::filesystem::path vault_path = dir.path() / "data" / "connections.json";
  credentials::MemoryBackend backend;
  // The order of these members matters: the store refers to the backend, the key store to the
  // store, and the vault to the key store. Destruction runs in reverse, so none outlives what it
  // refers to.
  credentials::CredentialStore credentials{backend};
  credentials::CredentialVaultKeyStore keys{credentials};
  vault::VaultStore vault{keys, [this] { return vault_path; }};
  RecordingEvents events;
  int pushes = 0;
  // The arguments the client was asked to resolve, and what it answers.
  std::vector<std::string> config_args;
  // Shaped like the output of `ssh -G`. Resetting it plays a client that cannot report its
  // settings.
  std::optional<std::string> client_says = "host example.org\nuser ana\nhostname example.org\nport 22\n";
  // Filled by position, so the lambdas must follow the field order of LaunchPlatform. The path
  // check answers false, which makes key lookup fall back to the expanded path.
  LaunchPlatform platform{[] { return std::string("/usr/bin/ssh"); },
                          [] { return std::optional<std::string>("/opt/orvane/orvane"); },
                          [] { return std::string("/home/ana"); },
                          [](const std::string&) { return false; },
                          [this](const std::string& client, const std::vector<std::string>& args) {
                            config_args = args;
                            // The program goes in front so that a test can compare the whole
                            // command line; an empty config_args means the client was never asked.
                            config_args.insert(config_args.begin(), client);
                            return client_says;
                          },
                          [] { return std::string("0123456789abcdef0123456789abcdef"); }};

  void SetUp() override {
    vault.set_sync_hook([this] { ++pushes; });
  }

  // Writes the JSON by hand, not through the vault, so that tests can supply content such as an
  // unknown encryption name.
  void write_file(const std::string& connections_json, std::string_view encryption = "none") {
    std::filesystem::create_directories(vault_path.parent_path());
    std::ofstream(vault_path) << R"({"connections": )" << connections_json << R"(, "encryption": ")" << encryption
                              << R"(", "version": 1})";
  }

  // The port is 64 bits wide so that values outside 1 to 65535, even negative ones, can reach the
  // file. The stored time is long past, so a new stamp cannot be mistaken for it.
  void write_connection(std::string_view host, std::int64_t port, std::string_view auth = "password") {
    Json c{{"id", kStoredId}, {"host", host}, {"port", port},
           {"user", "ana"},   {"auth", auth}, {"lastConnected", "2001-01-01T00:00:00Z"}};
    write_file(Json::array({c}).dump());
  }

  std::string file_text() {
    std::ifstream in(vault_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::expected<SshLaunchSpec, std::string> launch(std::string id, bool keep_alive = false) {
    return connection_launch(vault, credentials, events, LaunchRequest{std::move(id), 100, 30, keep_alive}, platform);
  }
};

TEST_F(LaunchTest, StampsLastConnectedWritesAnnouncesAndNotifies) {
  write_connection("example.org", 2222);
  // Taken before the launch as the lower bound. Times in this fixed-width UTC form sort as plain
  // text, so string comparison is enough here and for the upper bound below.
  std::string before = vault::utc_now_rfc3339();
  auto spec = launch(std::string(kStoredId));
  ASSERT_TRUE(spec) << spec.error();

  std::smatch m;
  std::string text = file_text();
  // The raw string needs its own delimiter because the pattern contains a parenthesis followed by
  // a quote, which would end a plain R"( literal early.
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re("lastConnected": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")re")))
      << text;
  std::string stamp = m[1];
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, vault::utc_now_rfc3339());

  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0].name, "vault-changed");
  // The event must carry the same stamp as the file, so listeners and disk agree.
  EXPECT_EQ(events.events()[0].payload["connections"][0]["lastConnected"], stamp);
  EXPECT_EQ(pushes, 1);

  EXPECT_EQ(spec->command, "/usr/bin/ssh");
  EXPECT_EQ(spec->cols, 100);
  EXPECT_EQ(spec->rows, 30);
  EXPECT_EQ(spec->args.back(), "ana@example.org");
}

TEST_F(LaunchTest, FindsTheIdIgnoringAsciiCaseAndUsesTheStoredIdForTheSecret) {
  write_connection("example.org", 22);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, kStoredId, "pw"));
  // Lower case on purpose, while the secret is stored under the upper-case id. The lookup succeeds
  // only if the launch goes on with the id from the vault and not the one from the request.
  auto spec = launch("0f6b1c1e-aaaa-4bbb-8ccc-dddddddddddd");
  ASSERT_TRUE(spec) << spec.error();
  Json env = spec->to_json()["env"];
  EXPECT_EQ(env["ORVANE_ASKPASS_ID"], kStoredId);
  EXPECT_EQ(env["SSH_ASKPASS"], "/opt/orvane/orvane");
  EXPECT_EQ(env["SSH_ASKPASS_REQUIRE"], "force");
  EXPECT_EQ(env["TERM"], "xterm-256color");
  EXPECT_EQ(env["ORVANE_ASKPASS_DESTINATION"], "ana@example.org");
  EXPECT_EQ(env["ORVANE_ASKPASS_TOKEN"], "0123456789abcdef0123456789abcdef");
  // Searches for the secret with its quotes, as it would appear as a whole JSON string, so that a
  // chance "pw" inside a longer text does not count.
  EXPECT_EQ(spec->to_json().dump().find("\"pw\""), std::string::npos);
}

TEST_F(LaunchTest, TheClientNamesTheDestinationOfThePassword) {
  write_connection("myalias", 2222);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, kStoredId, "pw"));
  // The saved host is an alias that the client's configuration maps to 10.1.2.3. The scope must
  // use the host from this answer, since that is the name the password prompt will show.
  client_says = "host myalias\nuser ana\nhostname 10.1.2.3\nport 2222\n";
  auto spec = launch(std::string(kStoredId), true);
  ASSERT_TRUE(spec) << spec.error();
  std::vector<std::string> asked{"/usr/bin/ssh"};
  asked.insert(asked.end(), spec->args.begin(), spec->args.end());
  EXPECT_EQ(config_args, asked);  // the very command line that is launched
  EXPECT_EQ(spec->to_json()["env"]["ORVANE_ASKPASS_DESTINATION"], "ana@10.1.2.3");
}

TEST_F(LaunchTest, WhenTheClientCannotNameTheDestinationItAsksTheUserItself) {
  write_connection("example.org", 22);
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, kStoredId, "pw"));
  // The secret exists and a token is still drawn, but without settings secret_scope returns
  // nothing. The environment must then hold TERM alone, with no helper variable left over.
  client_says.reset();
  auto spec = launch(std::string(kStoredId));
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->to_json()["env"], (Json{{"TERM", "xterm-256color"}}));
}

TEST_F(LaunchTest, KeyFileSecretAnswersOnlyThatKeysPassphrase) {
  // With identityFile the scope comes from the key path, and secret_scope returns before it
  // reaches client_config.
  Json c{{"id", kStoredId}, {"host", "example.org"},  {"port", 22},
         {"user", "ana"},   {"auth", "identityFile"}, {"identityFile", "~/.ssh/id_ed25519"}};
  write_file(Json::array({c}).dump());
  ASSERT_TRUE(credentials.store_secret(credentials::kSshService, kStoredId, "pw"));
  auto spec = launch(std::string(kStoredId));
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_TRUE(config_args.empty());  // the key path is known without asking the client
  Json env = spec->to_json()["env"];
  // The rest of the path after "~" is written with the system's separator.
  EXPECT_EQ(env["ORVANE_ASKPASS_KEY"],
            native_path_style() == PathStyle::Windows ? "/home/ana\\.ssh\\id_ed25519" : "/home/ana/.ssh/id_ed25519");
  EXPECT_FALSE(env.contains("ORVANE_ASKPASS_DESTINATION"));
}

TEST_F(LaunchTest, UnknownIdChangesNothing) {
  write_connection("example.org", 22);
  std::string before = file_text();
  // Differs from the stored id only in its last group, so a match on part of the id would be
  // caught.
  auto spec = launch("0F6B1C1E-AAAA-4BBB-8CCC-000000000000");
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error(), "This connection no longer exists.");
  EXPECT_EQ(file_text(), before);
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(pushes, 0);
}

TEST_F(LaunchTest, LockedVaultHasNoConnections) {
  // An encryption name the vault does not know leaves it locked, and the launch then reports the
  // same error as for a missing id.
  write_file("[]", "some-future-method");
  auto spec = launch(std::string(kStoredId));
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error(), "This connection no longer exists.");
}

struct NoHostCase {
  const char* name;
  std::string host;
  std::int64_t port;
};
void PrintTo(const NoHostCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with a parameter, so the table's cases share the vault and platform set up
// above.
class LaunchNoHost : public LaunchTest, public ::testing::WithParamInterface<NoHostCase> {};

TEST_P(LaunchNoHost, IsRefusedBeforeAnythingChanges) {
  write_connection(GetParam().host, GetParam().port);
  std::string before = file_text();
  auto spec = launch(std::string(kStoredId));
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error(), "This connection has no host.");
  EXPECT_EQ(file_text(), before);
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(pushes, 0);
}

// The blank host mixes a space, a tab and the ideographic space U+3000; trimming must remove all
// three for the host to count as empty. The port cases sit just outside the accepted range at both
// ends, 0 and 65536, with -22 for the sign.
INSTANTIATE_TEST_SUITE_P(Table, LaunchNoHost,
                         ::testing::Values(NoHostCase{"empty", "", 22}, NoHostCase{"blank", " \t\u3000", 22},
                                           NoHostCase{"port_zero", "example.org", 0},
                                           NoHostCase{"port_too_high", "example.org", 65536},
                                           NoHostCase{"port_negative", "example.org", -22}),
                         [](const auto& info) { return std::string(info.param.name); });

// A vault file written elsewhere can carry a host or user that the client would read as an
// option; the launch refuses it before stamping the time, so no client ever sees it.
struct OptionLikeCase {
  const char* name;
  std::string host;
  std::string user;
  // Only a view, so it must point at text that outlives the table, such as the constants used
  // below.
  std::string_view error;
};
void PrintTo(const OptionLikeCase& c, std::ostream* os) { *os << c.name; }

class LaunchOptionLike : public LaunchTest, public ::testing::WithParamInterface<OptionLikeCase> {};

TEST_P(LaunchOptionLike, IsRefusedBeforeAnythingChanges) {
  // The automatic kind keeps secrets out of the picture: the refusal depends on host and user
  // alone.
  Json c{{"id", kStoredId}, {"host", GetParam().host}, {"port", 22}, {"user", GetParam().user}, {"auth", "automatic"}};
  write_file(Json::array({c}).dump());
  std::string before = file_text();
  auto spec = launch(std::string(kStoredId));
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error(), GetParam().error);
  EXPECT_EQ(file_text(), before);
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(pushes, 0);
}

// Two cases put white space before the dash, because a check of the very first character would let
// them through. The user is covered as well as the host, since in "user@host" it is the user that
// comes first.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchOptionLike,
    ::testing::Values(OptionLikeCase{"proxy_command_host", "-oProxyCommand=touch /tmp/owned", "", kHostLooksLikeOption},
                      OptionLikeCase{"host_after_spaces", "  -F/dev/null", "ana", kHostLooksLikeOption},
                      OptionLikeCase{"user_option", "example.org", "-oProxyCommand=x", kUserLooksLikeOption},
                      OptionLikeCase{"user_after_tab", "example.org", "\t-v", kUserLooksLikeOption}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchTest, WriteFailureFailsTheLaunchAndKeepsTheEarlierTime) {
  write_connection("example.org", 22);
  {
    // Read the file first, then point the vault at a place where nothing can be written.
    auto snapshot = vault.with_lock([](vault::VaultState& s) { return s.snapshot(); });
    ASSERT_EQ(snapshot["connections"].size(), 1u);
  }
  // A regular file stands where the vault needs a folder, so writing fails whatever the account's
  // rights are; a read-only folder would not stop root.
  std::ofstream(dir.path() / "not-a-folder") << "x";
  vault_path = dir.path() / "not-a-folder" / "connections.json";
  auto spec = launch(std::string(kStoredId));
  ASSERT_FALSE(spec);
  EXPECT_TRUE(spec.error().starts_with("Couldn't save the connections: ")) << spec.error();
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(pushes, 0);
  // The stamp must not stay in the vault's state after the failed write, or a later save would
  // record a launch that never happened.
  auto snapshot = vault.with_lock([](vault::VaultState& s) { return s.snapshot(); });
  EXPECT_EQ(snapshot["connections"][0]["lastConnected"], "2001-01-01T00:00:00Z");
}

TEST_F(LaunchTest, BridgeCommand) {
  write_connection("example.org", 22, "automatic");
  bridge::Registry registry;
  // The command keeps references to the vault, credentials and events but its own copy of the
  // platform. The local registry is destroyed before the fixture's members, so those references
  // stay valid.
  register_ssh_commands(registry, vault, credentials, events, platform);
  ASSERT_NE(registry.find("connection_launch"), nullptr);
  EXPECT_EQ(registry.find("connection_launch")->runs, bridge::Runs::Task);
  FakeContext ctx;

  auto ok = registry.call("connection_launch",
                          Json{{"id", std::string(kStoredId)}, {"cols", 20}, {"rows", 5}, {"keepAlive", true}}, ctx);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["command"], "/usr/bin/ssh");
  EXPECT_EQ((*ok)["cwd"], nullptr);
  EXPECT_EQ((*ok)["cols"], 20);
  EXPECT_EQ((*ok)["rows"], 5);
  // Follows from keepAlive being true; the option's value comes right after the first argument.
  EXPECT_EQ((*ok)["args"][1], "ServerAliveInterval=30");

  // Leaves out keepAlive. The call must fail with an error naming that argument, instead of
  // quietly taking false.
  auto missing =
      registry.call("connection_launch", Json{{"id", std::string(kStoredId)}, {"cols", 20}, {"rows", 5}}, ctx);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("keepAlive"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace orvane::ssh
