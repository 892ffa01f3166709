/*
 * Checks the detection against fake programs in a temporary folder and environments held in maps,
 * so the shells installed here do not affect those results. The PosixDetection tests cover the
 * order, the duplicates and the integration each profile carries, and the LoginShell table covers
 * the choice between SHELL and the passwd entry. The last test differs: it calls the registered
 * command on the real machine and changes this process's own SHELL.
 */
#include "profiles/posix_profiles.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "lib/testing/temp_dir.hpp"

#include "lib/bridge/registry.hpp"
#include "lib/testing/bridge_fakes.hpp"
#include "profiles/profile_commands.hpp"
#include "profiles/windows_profiles.hpp"

namespace orvane::profiles {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// Creates a file the detection takes for a shell; it is looked at but not started, so its content
// hardly matters. The mode is set afterwards because a stream creates files without execute
// permission, and 0644 gives a file that must be refused.
std::string program(const fs::path& path, mode_t mode = 0755) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), mode);
  return path.string();
}

// Keeps the list order, so one comparison checks both which shells were found and their sequence.
std::vector<std::string> ids(const std::vector<ShellProfile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.id);
  return out;
}

// These paths need not exist, as detection just copies them into arguments and variables. The
// quote in it's.fish is there to exercise the fish quoting.
const IntegrationFiles kFiles{"/run/i/bash-integration.bash", "/run/i/zsh", "/run/i/it's.fish",
                              "/run/i/sh-integration.sh"};

class PosixDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() / "bin";
    other_ = dir_.path() / "other";
    for (const char* name : {"bash", "zsh", "fish", "sh", "pwsh"}) program(bin_ / name);
  }
  // other_ is searched first but stays missing until a test puts a program there, which then hides
  // the one of the same name in bin_.
  std::string path_value() const { return other_.string() + ":" + bin_.string(); }

  TempDir dir_;
  fs::path bin_, other_;
};

TEST_F(PosixDetection, LoginShellFirstThenTheKnownShellsOnce) {
  std::string login = program(dir_.path() / "login" / "zsh");
  MapEnvironment env{{"PATH", path_value()}, {"SHELL", login}};
  // The login zsh lies outside PATH and takes the id "zsh", so the zsh in bin_ is dropped as a
  // duplicate. SHELL is usable, so the passwd value "/bin/bash" plays no part.
  auto profiles = detect_posix_profiles(env, "/bin/bash", &kFiles);
  EXPECT_EQ(ids(profiles), (std::vector<std::string>{"zsh", "bash", "fish", "sh", "powershell-core"}));
  EXPECT_EQ(profiles[0].command, login);
  EXPECT_EQ(profiles[1].command, (bin_ / "bash").string());

  // The first folder on PATH wins.
  program(other_ / "fish");
  profiles = detect_posix_profiles(env, std::nullopt, &kFiles);
  EXPECT_EQ(profiles[2].command, (other_ / "fish").string());
}

TEST_F(PosixDetection, EachShellCarriesItsIntegration) {
  // ZDOTDIR is set and ENV is not, so zsh must carry the user's value in a second variable while
  // sh carries just the script's path.
  MapEnvironment env{{"PATH", path_value()}, {"SHELL", (bin_ / "bash").string()}, {"ZDOTDIR", "/home/u/.zsh"}};
  auto profiles = detect_posix_profiles(env, std::nullopt, &kFiles);
  ASSERT_EQ(ids(profiles), (std::vector<std::string>{"bash", "zsh", "fish", "sh", "powershell-core"}));
  const std::pair<std::string, std::string> term{"TERM", "xterm-256color"};

  EXPECT_EQ(
      profiles[0],
      (ShellProfile{
          "bash", "Bash", (bin_ / "bash").string(), {"--rcfile", "/run/i/bash-integration.bash"}, {term}, "bash"}));
  EXPECT_EQ(profiles[1], (ShellProfile{"zsh",
                                       "Zsh",
                                       (bin_ / "zsh").string(),
                                       {},
                                       {term, {"ZDOTDIR", "/run/i/zsh"}, {"ORVANE_ZSH_ZDOTDIR", "/home/u/.zsh"}},
                                       "bash"}));
  // The doubled backslash is C++ spelling: fish receives source '/run/i/it\'s.fish'.
  EXPECT_EQ(profiles[2], (ShellProfile{"fish",
                                       "Fish",
                                       (bin_ / "fish").string(),
                                       {"--init-command", "source '/run/i/it\\'s.fish'"},
                                       {term},
                                       "bash"}));
  EXPECT_EQ(
      profiles[3],
      (ShellProfile{"sh", "sh", (bin_ / "sh").string(), {}, {term, {"ENV", "/run/i/sh-integration.sh"}}, "bash"}));
  // The command is still the pwsh file; just the id differs from the program's name.
  EXPECT_EQ(profiles[4],
            (ShellProfile{
                "powershell-core", "PowerShell", (bin_ / "pwsh").string(), powershell_args(), {term}, "powershell"}));

  // The user's own ENV is handed on to the integration, which reads it.
  env.set("ENV", "/home/u/.shrc");
  profiles = detect_posix_profiles(env, std::nullopt, &kFiles);
  // make_profile appends the user's value after the ENV that names the script, so it is the last
  // pair.
  EXPECT_EQ(profiles[3].env.back(), (std::pair<std::string, std::string>{"ORVANE_SH_ENV", "/home/u/.shrc"}));
}

TEST_F(PosixDetection, WithoutIntegrationTheShellsStartPlainly) {
  MapEnvironment env{{"PATH", bin_.string()}};
  auto profiles = detect_posix_profiles(env, std::nullopt, nullptr);
  // Neither SHELL nor a passwd shell is given, so there is no login entry and the count is that of
  // the known shells alone.
  ASSERT_EQ(profiles.size(), 5u);
  for (const auto& p : profiles) {
    if (p.kind == "powershell") continue;  // its start-up script is an argument, not a file
    EXPECT_TRUE(p.args.empty()) << p.id;
    EXPECT_EQ(p.env, (std::vector<std::pair<std::string, std::string>>{{"TERM", "xterm-256color"}})) << p.id;
  }
}

struct LoginCase {
  const char* name;
  std::string shell_var;  // "" = unset; "@x" = the fake program x
  std::string passwd;     // same convention
  std::string expected;   // "" = none
};

class LoginShell : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginShell, Choice) {
  TempDir dir;
  program(dir.path() / "zsh");
  program(dir.path() / "fish");
  program(dir.path() / "nologin");
  program(dir.path() / "noexec", 0644);
  // "@zsh" becomes the full path of the fake zsh in this test's folder. Text without "@" is left
  // as it is, which lets a case supply the relative name "zsh".
  auto resolve = [&](const std::string& v) -> std::string {
    return v.starts_with("@") ? (dir.path() / v.substr(1)).string() : v;
  };
  const auto& c = GetParam();
  MapEnvironment env;
  // An empty field leaves SHELL out of the environment altogether, instead of setting it to an
  // empty value.
  if (!c.shell_var.empty()) env.set("SHELL", resolve(c.shell_var));
  std::optional<std::string> pw = c.passwd.empty() ? std::nullopt : std::optional(resolve(c.passwd));
  auto chosen = login_shell(env, pw);
  if (c.expected.empty()) {
    // The message is evaluated when the expectation fails, and chosen holds a value then.
    EXPECT_FALSE(chosen.has_value()) << *chosen;
  } else {
    EXPECT_EQ(chosen, resolve(c.expected));
  }
}

// Each refused SHELL value breaks one condition: "zsh" has no leading slash, "@gone" does not
// exist and "@noexec" has mode 0644. The fake nologin is executable, so its name alone rules it
// out.
INSTANTIATE_TEST_SUITE_P(Table, LoginShell,
                         ::testing::Values(LoginCase{"shell_variable", "@zsh", "@fish", "@zsh"},
                                           LoginCase{"unset_uses_passwd", "", "@fish", "@fish"},
                                           LoginCase{"relative_variable_ignored", "zsh", "@fish", "@fish"},
                                           LoginCase{"missing_file_ignored", "@gone", "@fish", "@fish"},
                                           LoginCase{"not_executable_ignored", "@noexec", "@fish", "@fish"},
                                           LoginCase{"nologin_is_no_shell", "", "@nologin", ""},
                                           LoginCase{"nothing", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosixDetection, UnknownLoginShellStillComesFirst) {
  std::string login = program(dir_.path() / "login" / "xonsh");
  auto profiles =
      detect_posix_profiles(MapEnvironment{{"PATH", bin_.string()}, {"SHELL", login}}, std::nullopt, &kFiles);
  ASSERT_FALSE(profiles.empty());
  // xonsh belongs to no known family: it gets no arguments and no variable beyond TERM, although
  // kFiles is given.
  EXPECT_EQ(profiles[0], (ShellProfile{"xonsh", "xonsh", login, {}, {{"TERM", "xterm-256color"}}, "bash"}));
  // The login shell plus the five known ones from bin_.
  EXPECT_EQ(profiles.size(), 6u);
}

using Context = orvane::testing::FakeCallContext;

// The command on this machine: the installed shells with full paths, the login shell first.
TEST(ListProfilesCommand, DetectsTheInstalledShellsOnEveryCall) {
  bridge::Registry registry;
  register_profile_commands(registry);
  ASSERT_NE(registry.find("list_profiles"), nullptr);
  EXPECT_EQ(registry.find("list_profiles")->runs, bridge::Runs::Task);

  const char* old_shell = std::getenv("SHELL");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
  std::string saved = old_shell ? old_shell : "";
  // SHELL changes between the two calls, so an answer remembered from the first would fail the
  // second.
  for (const char* login : {"/usr/bin/zsh", "/usr/bin/fish"}) {
    if (!fs::exists(login)) GTEST_SKIP() << login << " is not installed";
    ::setenv("SHELL", login, 1);
    auto result = registry.call("list_profiles", Json::object(), Context());
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(result->is_array());
    EXPECT_EQ((*result)[0]["command"], login);
    std::set<std::string> seen;
    for (const auto& p : *result) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : p.items()) keys.push_back(k);
      // The comparison includes the order of the keys, which is not alphabetical.
      EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "command", "args", "env", "kind"}));
      EXPECT_TRUE(p["command"].get<std::string>().starts_with("/")) << p.dump();
      // insert reports false for an id already seen, which would mean the same shell is offered
      // twice.
      EXPECT_TRUE(seen.insert(p["id"].get<std::string>()).second) << "duplicate " << p["id"];
    }
    for (const char* id : {"bash", "zsh", "fish", "sh"}) EXPECT_TRUE(seen.contains(id)) << id;
  }
  // old_shell serves here just to tell whether SHELL was set, so an unset variable is removed
  // again and not left empty.
  if (old_shell)
    ::setenv("SHELL", saved.c_str(), 1);
  else
    ::unsetenv("SHELL");
}

}  // namespace
}  // namespace orvane::profiles
