/*
 * Runs resolve_key_path over tables of cases, one per path style, with a set of strings playing
 * the file system. Since the style and home folder come from the case and not from the host, both
 * tables run on any platform.
 */
#include "ssh/key_path.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane::ssh {
namespace {

struct KeyCase {
  const char* name;
  PathStyle style;
  std::string home;
  std::string identity_file;
  // Paths that count as present. They are matched as exact text, so a wrong separator makes a
  // lookup fail just as a wrong folder would.
  std::set<std::string> existing;
  std::string expected;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ResolveKeyPath : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ResolveKeyPath, FindsTheKey) {
  const auto& c = GetParam();
  // The lambda holds c by reference, which is fine because the parameter outlives the call.
  KeyPathContext context{c.home, c.style, [&](const std::string& p) { return c.existing.contains(p); }};
  EXPECT_EQ(resolve_key_path(c.identity_file, context), c.expected);
}

// With nothing present the result is the expanded first form, so these cases show the text
// rewriting alone.
const std::set<std::string> kNone;

// In other_computer_finds_local the Unix path is absent, so "work/id" is taken from behind
// "/.ssh/", rewritten to "work\id" and found under C:\Users\ana\.ssh. In
// existing_wins_over_fallback both paths are present, which pins the order of the two lookups.
INSTANTIATE_TEST_SUITE_P(
    Windows, ResolveKeyPath,
    ::testing::Values(
        KeyCase{"tilde_slash", PathStyle::Windows, "C:\\Users\\ana", "~/.ssh/id_ed25519", kNone,
                "C:\\Users\\ana\\.ssh\\id_ed25519"},
        KeyCase{"tilde_backslash", PathStyle::Windows, "C:\\Users\\ana", "~\\keys\\a b", kNone,
                "C:\\Users\\ana\\keys\\a b"},
        KeyCase{"tilde_alone_trimmed", PathStyle::Windows, "C:\\Users\\ana", "  ~ ", kNone, "C:\\Users\\ana"},
        KeyCase{"home_with_separator", PathStyle::Windows, "C:\\", "~/id", kNone, "C:\\id"},
        KeyCase{"tilde_user_is_not_home", PathStyle::Windows, "C:\\Users\\ana", "~bob/key", kNone, "~bob/key"},
        KeyCase{"absolute_unchanged", PathStyle::Windows, "C:\\Users\\ana", "D:\\keys\\id_rsa", kNone,
                "D:\\keys\\id_rsa"},
        KeyCase{"other_computer_finds_local",
                PathStyle::Windows,
                "C:\\Users\\ana",
                "/home/ana/.ssh/work/id",
                {"C:\\Users\\ana\\.ssh\\work\\id"},
                "C:\\Users\\ana\\.ssh\\work\\id"},
        KeyCase{"existing_wins_over_fallback",
                PathStyle::Windows,
                "C:\\Users\\ana",
                "/Users/ana/.ssh/id",
                {"/Users/ana/.ssh/id", "C:\\Users\\ana\\.ssh\\id"},
                "/Users/ana/.ssh/id"},
        KeyCase{"missing_everywhere_keeps_first_form", PathStyle::Windows, "C:\\Users\\ana", "/Users/ana/.ssh/id",
                kNone, "/Users/ana/.ssh/id"}),
    [](const auto& info) { return std::string(info.param.name); });

// The home "/" already ends in a separator, so "~/k" must give "/k" and not "//k". A "~\" prefix
// is accepted here too, and the backslashes after it become slashes.
INSTANTIATE_TEST_SUITE_P(
    Posix, ResolveKeyPath,
    ::testing::Values(KeyCase{"tilde_slash", PathStyle::Posix, "/root", "~/.ssh/id_ed25519", kNone,
                              "/root/.ssh/id_ed25519"},
                      KeyCase{"tilde_backslash_from_windows", PathStyle::Posix, "/home/ana", "~\\.ssh\\id", kNone,
                              "/home/ana/.ssh/id"},
                      KeyCase{"tilde_alone", PathStyle::Posix, "/home/ana", "~", kNone, "/home/ana"},
                      KeyCase{"home_is_root", PathStyle::Posix, "/", "~/k", kNone, "/k"},
                      KeyCase{"mac_path_finds_local",
                              PathStyle::Posix,
                              "/home/ana",
                              "/Users/ana/.ssh/id_ed25519",
                              {"/home/ana/.ssh/id_ed25519"},
                              "/home/ana/.ssh/id_ed25519"},
                      KeyCase{"relative_kept", PathStyle::Posix, "/home/ana", "keys/id", kNone, "keys/id"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::ssh
