/*
 * Checks which prompts a scope accepts, how configuration text becomes a destination, and whether
 * the installed client's own output leads to the expected destination. The first two tables are
 * pure string tests. The third runs ssh through client_config and passes the result to
 * prompt_destination_from_config, so it depends on a client being installed. Cases share nothing
 * but constants and can run in any order.
 */
#include "ssh/secret_scope.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ssh/client_config.hpp"

namespace orvane::ssh {
namespace {

using Kind = SecretScope::Kind;

// One row: answers is the expected verdict, true when the secret of scope may go to prompt.
struct PromptCase {
  const char* name;
  SecretScope scope;
  std::string prompt;
  bool answers;
};
// Lets GoogleTest name the row in a failure message instead of dumping its bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptMatch : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptMatch, OnlyTheConnectionsOwnQuestion) {
  EXPECT_EQ(prompt_asks_for(GetParam().prompt, GetParam().scope), GetParam().answers);
}

const SecretScope kAna{Kind::Password, "ana@db.example.org"};

// Many refused rows are near misses that differ from an accepted prompt in one place: ".evil"
// after the host, an "x" before the user, a word after the final space, no space after the
// parenthesis. In server_text_naming_us the subject does appear, but the prompt begins with
// "(jump@bastion) ", so neither accepted form fits. Nothing is parsed out of the prompt, so odd
// user names work: "a) (b@h" simply gives the prefix "(a) (b@h) ". The long key path has 121
// bytes, a slash and 120 letters; the expected prompt keeps 100, the slash and 99 letters.
INSTANTIATE_TEST_SUITE_P(
    Table, PromptMatch,
    ::testing::Values(
        PromptCase{"client_form", kAna, "ana@db.example.org's password: ", true},
        PromptCase{"keyboard_interactive_form", kAna, "(ana@db.example.org) Password: ", true},
        PromptCase{"keyboard_interactive_other_wording", kAna, "(ana@db.example.org) Password for ana: ", true},
        PromptCase{"keyboard_interactive_not_a_password", kAna, "(ana@db.example.org) Verification code: ", false},
        PromptCase{"jump_host", kAna, "jump@bastion.example.org's password: ", false},
        PromptCase{"jump_host_keyboard_interactive", kAna, "(jump@bastion.example.org) Password: ", false},
        PromptCase{"same_host_other_user", kAna, "root@db.example.org's password: ", false},
        PromptCase{"same_user_other_host", kAna, "ana@db.example.org.evil's password: ", false},
        PromptCase{"name_inside_a_longer_user", kAna, "xana@db.example.org's password: ", false},
        PromptCase{"server_text_naming_us", kAna,
                   "(jump@bastion) Enter the password for ana@db.example.org's password: ", false},
        PromptCase{"text_after_the_prompt", kAna, "ana@db.example.org's password: again", false},
        PromptCase{"no_space_after_prefix", kAna, "(ana@db.example.org)Password: ", false},
        PromptCase{"bare_password", kAna, "Password: ", false}, PromptCase{"empty_prompt", kAna, "", false},
        PromptCase{"ipv6", {Kind::Password, "ana@::1"}, "ana@::1's password: ", true},
        PromptCase{"ipv6_other_address", {Kind::Password, "ana@::1"}, "ana@::12's password: ", false},
        // The client never prints brackets or ports in its password prompts.
        PromptCase{"bracketed_host_never_matches_bare", {Kind::Password, "ana@[::1]"}, "ana@::1's password: ", false},
        PromptCase{"port_is_not_part_of_the_prompt", kAna, "ana@[db.example.org]:2222's password: ", false},
        PromptCase{"user_with_at_sign", {Kind::Password, "a@b@host"}, "a@b@host's password: ", true},
        PromptCase{"user_with_at_sign_split_elsewhere", {Kind::Password, "a@b@host"}, "a@b's password: ", false},
        PromptCase{
            "user_with_apostrophe_and_space", {Kind::Password, "o'neil smith@h"}, "o'neil smith@h's password: ", true},
        PromptCase{"user_with_parenthesis", {Kind::Password, "a) (b@h"}, "(a) (b@h) Password: ", true},
        PromptCase{"subject_without_host", {Kind::Password, "ana"}, "ana's password: ", false},
        PromptCase{"empty_subject", {Kind::Password, ""}, "'s password: ", false},
        PromptCase{"password_scope_ignores_passphrases", kAna,
                   "Enter passphrase for key 'ana@db.example.org': ", false},
        PromptCase{"key_passphrase",
                   {Kind::KeyPassphrase, "/home/ana/.ssh/id_ed25519"},
                   "Enter passphrase for key '/home/ana/.ssh/id_ed25519': ",
                   true},
        PromptCase{"other_key",
                   {Kind::KeyPassphrase, "/home/ana/.ssh/id_ed25519"},
                   "Enter passphrase for key '/home/ana/.ssh/id_rsa': ",
                   false},
        PromptCase{
            "key_scope_ignores_passwords", {Kind::KeyPassphrase, "/k"}, "ana@db.example.org's password: ", false},
        PromptCase{"long_key_path_as_the_client_cuts_it",
                   {Kind::KeyPassphrase, "/" + std::string(120, 'k')},
                   "Enter passphrase for key '/" + std::string(99, 'k') + "': ",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: destination is nothing where the text lacks a user or a hostname line.
struct ConfigCase {
  const char* name;
  std::string config;
  std::optional<std::string> destination;
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigDestination : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigDestination, AsTheClientWillNameIt) {
  EXPECT_EQ(prompt_destination_from_config(GetParam().config), GetParam().destination);
}

// Keys are compared whole, so "host h" does not stand in for a hostname line. The proxyjump line
// names a user and host of its own but is none of the three keys read, and is passed over. In crlf
// the carriage return has to go before the value is taken, or the result would be "ana\r@h\r". A
// line is split at its first space only, which leaves "a@b" intact as the user.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDestination,
    ::testing::Values(
        ConfigCase{"plain", "host alias\nuser ana\nhostname 10.0.0.5\nport 2222\n", "ana@10.0.0.5"},
        ConfigCase{"host_key_alias_wins", "user ana\nhostname 10.0.0.5\nhostkeyalias db\n", "ana@db"},
        ConfigCase{"proxy_jump_changes_nothing", "user ana\nhostname db\nproxyjump jump@bastion:22\n", "ana@db"},
        ConfigCase{"user_with_at_sign", "user a@b\nhostname h\n", "a@b@h"},
        ConfigCase{"crlf", "user ana\r\nhostname h\r\n", "ana@h"}, ConfigCase{"no_user", "hostname h\n", std::nullopt},
        ConfigCase{"no_host_name", "user ana\nhost h\n", std::nullopt}, ConfigCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The installed client resolves what a saved connection's extra arguments and configuration
// change; nothing is connected.
struct ClientCase {
  const char* name;
  std::vector<std::string> args;
  // Nothing means that the client itself must fail on these arguments, not that a field is absent
  // from its output.
  std::optional<std::string> destination;
};
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class ClientDestination : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientDestination, FromTheRealClient) {
  // A variable that is set but empty counts as not set, so the test still runs.
  if (const char* wine = std::getenv("ORVANE_UNDER_WINE"); wine && *wine)
    GTEST_SKIP() << "Wine's prefix has no OpenSSH client";
  // Keeps the machine's own ssh configuration out of the result; a Host block there could change
  // the user or host name and break the expected values.
  std::vector<std::string> args{"-F", "/dev/null"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  auto config = client_config("ssh", args);
  // Compares presence only, and stops here on a mismatch: the client has to succeed exactly where
  // a destination is expected.
  ASSERT_EQ(config.has_value(), GetParam().destination.has_value());
  if (config) {
    EXPECT_EQ(prompt_destination_from_config(*config), GetParam().destination);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClientDestination,
    ::testing::Values(ClientCase{"as_typed", {"ana@127.0.0.1"}, "ana@127.0.0.1"},
                      ClientCase{"upper_case_host", {"ana@DB.Example.ORG"}, "ana@db.example.org"},
                      ClientCase{"alias_with_host_name", {"-o", "HostName=10.1.2.3", "ana@myalias"}, "ana@10.1.2.3"},
                      ClientCase{"user_option", {"-l", "root", "ana@h"}, "root@h"},
                      ClientCase{"host_key_alias", {"-o", "HostKeyAlias=Named", "ana@h"}, "ana@named"},
                      ClientCase{"jump_host", {"-J", "jump@bastion", "-p", "2222", "ana@db"}, "ana@db"},
                      ClientCase{"ipv6", {"ana@::1"}, "ana@::1"},
                      ClientCase{"bad_option", {"-o", "NoSuchOption=1", "ana@h"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that cannot be started gives nothing, which differs from a client that ran and printed
// an empty text.
TEST(ClientConfig, MissingClientGivesNothing) { EXPECT_EQ(client_config("/nonexistent/ssh", {"h"}), std::nullopt); }

}  // namespace
}  // namespace orvane::ssh
