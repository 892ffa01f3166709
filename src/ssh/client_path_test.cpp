/*
 * Checks the search order for the ssh client on both kinds of system, mostly against a made-up
 * environment and a set of paths that stands in for the disk. The Windows cases are a table run
 * through one test body, and the POSIX search and the list splitter have tests of their own. Only
 * the last test looks at the real machine, so it needs an ssh client installed in a PATH folder.
 */
#include "ssh/client_path.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane::ssh {
namespace {

// An absent system_root or path leaves that variable unset, which differs from setting it to an
// empty string.
struct ClientCase {
  const char* name;
  std::optional<std::string> system_root;
  std::optional<std::string> path;
  std::set<std::string> files;
  std::string expected;
};
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class WindowsClientPath : public ::testing::TestWithParam<ClientCase> {};

TEST_P(WindowsClientPath, FollowsTheSearchOrder) {
  const auto& c = GetParam();
  MapEnvironment env;
  if (c.system_root) env.set("SystemRoot", *c.system_root);
  if (c.path) env.set("PATH", *c.path);
  // Records each probe in order, so the test can also prove that the system folder is asked about
  // first, even when a PATH folder supplies the answer.
  std::vector<std::string> asked;
  auto is_file = [&](const std::string& p) {
    asked.push_back(p);
    return c.files.contains(p);
  };
  EXPECT_EQ(windows_ssh_client_path(env, is_file), c.expected);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), c.system_root.value_or("C:\\Windows") + "\\System32\\OpenSSH\\ssh.exe");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsClientPath,
    ::testing::Values(
        ClientCase{"system_client", "D:\\Win", "C:\\Git\\usr\\bin",
                   {"D:\\Win\\System32\\OpenSSH\\ssh.exe", "C:\\Git\\usr\\bin\\ssh.exe"},
                   "D:\\Win\\System32\\OpenSSH\\ssh.exe"},
        ClientCase{"default_system_root", std::nullopt, "", {"C:\\Windows\\System32\\OpenSSH\\ssh.exe"},
                   "C:\\Windows\\System32\\OpenSSH\\ssh.exe"},
        ClientCase{"first_on_path", "D:\\Win", "C:\\a;C:\\b\\;C:\\c", {"C:\\b\\ssh.exe", "C:\\c\\ssh.exe"},
                   "C:\\b\\ssh.exe"},
        ClientCase{"quoted_entry_with_semicolon", "D:\\Win", "\"C:\\odd;dir\";C:\\c",
                   {"C:\\odd;dir\\ssh.exe", "C:\\c\\ssh.exe"}, "C:\\odd;dir\\ssh.exe"},
        ClientCase{"nowhere_bare_name", "D:\\NoOpenSSH", std::nullopt, {}, "ssh.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsPathList, QuotesAndEmptyEntries) {
  // The quoted semicolon stays in the folder and the text after the closing quote joins it, giving
  // C:\b;c\d; the leading, doubled and trailing semicolons add nothing.
  EXPECT_EQ(split_windows_path_list(";C:\\a;;\"C:\\b;c\"\\d;"), (std::vector<std::string>{"C:\\a", "C:\\b;c\\d"}));
  EXPECT_EQ(split_windows_path_list("\"unclosed;x"), (std::vector<std::string>{"unclosed;x"}));
}

TEST(PosixClientPath, FirstExecutableOnPath) {
  // The two leading colons give empty entries that are skipped, /opt/none holds no client, and the
  // trailing slash of /usr/local/bin/ must not be doubled, or the lookup in the set would miss.
  MapEnvironment env{{"PATH", "::/opt/none:/usr/local/bin/:/usr/bin"}};
  std::set<std::string> files{"/usr/local/bin/ssh", "/usr/bin/ssh"};
  auto is_exec = [&](const std::string& p) { return files.contains(p); };
  EXPECT_EQ(posix_ssh_client_path(env, is_exec), "/usr/local/bin/ssh");
  EXPECT_EQ(posix_ssh_client_path(MapEnvironment{{"PATH", "/opt/none"}}, is_exec), "ssh");
  EXPECT_EQ(posix_ssh_client_path(MapEnvironment{}, is_exec), "ssh");
}

TEST(PosixClientPath, FindsTheInstalledClient) {
  std::string path = ssh_client_path();
  EXPECT_TRUE(path.starts_with("/")) << path;
  EXPECT_TRUE(path.ends_with("/ssh")) << path;
}

}  // namespace
}  // namespace orvane::ssh
