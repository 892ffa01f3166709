/*
 * Checks where the integration scripts go, how they are installed, and what real shells print once
 * they run them. The folder and install tests work on paths, modes and inodes alone. The shell
 * cycle installs the scripts, takes the matching detected profile, starts that shell in a pseudo
 * terminal, types one command line and searches the collected output for the marks in their order.
 * A shell that is not installed is skipped, so a pass says nothing about it.
 */
#include "profiles/shell_integration.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "lib/testing/temp_dir.hpp"

#include "profiles/embedded_scripts.hpp"
#include "profiles/posix_profiles.hpp"

namespace orvane::profiles {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

std::string read(const std::filesystem::path& p) { return testing::read_file(p); }

// Uses lstat so that a link reports itself and not its target. The mask drops the file type:
// 040700 becomes 0700. If lstat fails, the zeroed struct gives 0, which matches no expected mode.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(IntegrationFolder, RuntimeFolderElsePerUserTemporaryFolder) {
  std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(integration_folder(MapEnvironment{{"XDG_RUNTIME_DIR", "/run/user/7"}}),
            "/run/user/7/orvane/shell-integration");
  // A relative runtime folder is passed over, not resolved against the current folder, so TMPDIR
  // decides.
  EXPECT_EQ(integration_folder(MapEnvironment{{"XDG_RUNTIME_DIR", "rel"}, {"TMPDIR", "/t"}}),
            "/t/orvane-" + uid + "/shell-integration");
  // With neither variable set, the temporary folder falls back to /tmp.
  EXPECT_EQ(integration_folder(MapEnvironment{}), "/tmp/orvane-" + uid + "/shell-integration");
}

TEST(InstallIntegration, WritesPrivateFilesOnceAndKeepsThem) {
  TempDir dir;
  fs::path folder = dir.path() / "orvane" / "shell-integration";
  auto files = install_integration(folder);
  ASSERT_TRUE(files.has_value()) << files.error();
  EXPECT_EQ(mode_of(folder.parent_path()), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(read(files->bash_rcfile), embedded::bash_integration_bash);
  EXPECT_EQ(read(files->zsh_dotdir / ".zshenv"), embedded::zshenv_zsh);
  EXPECT_EQ(read(files->zsh_dotdir / ".zshrc"), embedded::zshrc_zsh);
  EXPECT_EQ(read(files->fish_script), embedded::fish_integration_fish);
  EXPECT_EQ(read(files->sh_env), embedded::sh_integration_sh);

  // Unchanged scripts are not rewritten (a shell may be reading them); damaged ones are.
  struct stat before {};
  struct stat after {};
  ::stat(files->bash_rcfile.c_str(), &before);
  // Opening the stream truncates the script in place, so the path still exists but holds the wrong
  // text.
  std::ofstream(files->sh_env) << "damaged";
  ASSERT_TRUE(install_integration(folder).has_value());
  ::stat(files->bash_rcfile.c_str(), &after);
  // Replacing the file by a rename would give the path a new inode, so an equal inode shows that
  // the script was left alone.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(read(files->sh_env), embedded::sh_integration_sh);
}

TEST(InstallIntegration, RefusesFoldersOthersControl) {
  TempDir dir;
  // Writable by others.
  fs::create_directories(dir.path() / "open");
  ::chmod((dir.path() / "open").c_str(), 0777);
  // The parent is checked before the folder itself is made, so a parent with mode 0777 is enough
  // to fail.
  EXPECT_FALSE(install_integration(dir.path() / "open" / "shell-integration").has_value());
  // Owned by someone else.
  fs::create_directories(dir.path() / "theirs");
  // Giving a folder to another user needs the privilege to change owners, so without it (normally
  // root) the test stops here with a failure. The added number only has to yield a uid other than
  // this user's.
  ASSERT_EQ(::chown((dir.path() / "theirs").c_str(), ::geteuid() + 4242, ::getegid()), 0);
  EXPECT_FALSE(install_integration(dir.path() / "theirs" / "shell-integration").has_value());
  // A link planted in place of the folder.
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "link");
  EXPECT_FALSE(install_integration(dir.path() / "link" / "shell-integration").has_value());
  // The refusal must come before anything is created; otherwise the new folder would show up in
  // the link's target.
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

// ---- One prompt cycle of each real shell in a real pseudo terminal. ----

struct ShellCase {
  // Must equal the id of a detected profile; it also becomes the suffix of the test name.
  const char* id;
  // Looked up on disk before anything else; the case is skipped when it does not exist.
  const char* program;
  bool reports_command_start;  // POSIX sh has no hook between reading a command and running it
  bool folder_as_url;          // OSC 7 URL, else OSC 9;9
  // Must appear between marks A and B, which proves that the integration kept the user's prompt.
  const char* user_prompt;
  // Writes the user's own start-up file under `home` and may add variables to `env`. It runs
  // before detection, so that detection can be given a user ENV.
  std::function<void(const fs::path& home, std::vector<std::string>& env)> user_setup;
};

// Percent-encodes byte by byte and keeps '/' so that the path stays readable as a path. A two-byte
// character gives two escapes: 0xC3 0xA9 becomes %C3%A9, with 0xC3 split into hex[12] and hex[3].
// The loop variable is unsigned because a negative char would index before the table.
std::string url_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '~' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Runs one shell in a pseudo terminal and gathers what it prints. It owns the child process and
// the master descriptor, and the destructor ends both.
class Terminal {
 public:
  Terminal(const ShellProfile& profile, const std::vector<std::string>& env, const fs::path& cwd) {
    std::vector<std::string> argv{profile.command};
    argv.insert(argv.end(), profile.args.begin(), profile.args.end());
    // execve wants null-terminated arrays of char pointers. These point into argv and env_copy, so
    // neither may change or go away before the exec.
    std::vector<char*> c_argv, c_env;
    for (auto& a : argv) c_argv.push_back(a.data());
    c_argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    for (auto& e : env_copy) c_env.push_back(e.data());
    c_env.push_back(nullptr);
    winsize size{24, 100, 0, 0};
    // The child gets the terminal as its standard input, output and error, so the shell behaves as
    // it would for a person. The arrays are built before the fork, which leaves the child only
    // chdir, execve and _exit to call.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // _exit skips the exit handlers and stream buffers copied from the test process. A failure
      // here is not seen by started(); it shows up later as output that ends early.
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::execve(c_argv[0], c_argv.data(), c_env.data());
      ::_exit(127);
    }
  }
  ~Terminal() {
    // The guard matters: after a failed fork pid_ is -1, and kill(-1) would signal every process
    // this user may signal. Waiting after the kill keeps the child from staying behind as a
    // zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Reads until `done` holds for the output so far, or a time limit passes.
  bool read_until(const std::function<bool(const std::string&)>& done) {
    // One deadline covers the whole wait, so a shell that keeps printing cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition sees all output so far and not just the last chunk, so a mark split over two
    // reads is still found.
    while (!done(output)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the deadline decides whether
      // to go on.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      // On Linux, reading the master fails once the shell has gone, so this is the normal end of
      // output as well as an error.
      if (n <= 0) return done(output);
      output.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Bytes written to the master reach the shell as keyboard input. ASSERT_ macros need a function
  // that returns void, and a failure leaves type() but not the test that called it.
  void type(std::string_view text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Only ever appended to, so an offset taken into it stays valid through later reads.
  std::string output;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& s, std::string_view part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// Spells out control bytes in failure messages; printed raw, the marks would be acted on by the
// terminal showing the test log and stay invisible.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b)
      out += "\\e";
    else if (c == 7)
      out += "\\a";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += static_cast<char>(c);
  }
  return out;
}

class ShellCycle : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellCycle, ReportsPromptCommandExitCodeAndFolder) {
  const auto& c = GetParam();
  if (!fs::exists(c.program)) GTEST_SKIP() << c.program << " is not installed";
  TempDir root;
  fs::path home = root.path() / "home";
  // The space, the two-byte character and the percent sign each need escaping in a URL: the name
  // must come out as dir%20with%20space%20%C3%A9%25.
  fs::path work = root.path() / "dir with space \xC3\xA9%";
  fs::create_directories(home);
  fs::create_directories(work);

  MapEnvironment detect_env{{"PATH", "/usr/bin:/bin"}};
  std::vector<std::string> env{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "USER=tester"};
  c.user_setup(home, env);
  // Detection does not see `env` itself, so a user's ENV is handed over by cutting off the four
  // characters of "ENV=".
  for (const auto& e : env)
    if (e.starts_with("ENV=")) detect_env.set("ENV", e.substr(4));

  auto files = install_integration(root.path() / "orvane" / "shell-integration");
  ASSERT_TRUE(files.has_value()) << files.error();
  auto profiles = detect_posix_profiles(detect_env, std::nullopt, &*files);
  auto it = std::find_if(profiles.begin(), profiles.end(), [&](const ShellProfile& p) { return p.id == c.id; });
  ASSERT_NE(it, profiles.end());
  for (const auto& [key, value] : it->env) env.push_back(key + "=" + value);

  // Starts outside `work`, so a report of that folder can only result from the cd typed below.
  Terminal term(*it, env, root.path());
  ASSERT_TRUE(term.started());
  // The OSC 133 marks, each ended by BEL: A opens the prompt, B ends it, C starts a command's
  // output and D ends the command with its exit code.
  const std::string A = "\x1b]133;A\x07", B = "\x1b]133;B\x07", C = "\x1b]133;C\x07", D3 = "\x1b]133;D;3\x07";
  ASSERT_TRUE(term.read_until([&](const std::string& out) { return out.find(B) != std::string::npos; }))
      << printable(term.output);
  // Later searches begin here, so the marks of the first prompt cannot satisfy them.
  size_t first_prompt_end = term.output.size();

  // Exit code 3 cannot be mistaken for plain success or a general failure. It comes from a child
  // sh, because a bare exit would end the shell under test.
  term.type("cd '" + work.string() + "'; sh -c 'exit 3'\n");
  ASSERT_TRUE(term.read_until([&](const std::string& out) {
    // Waits for a B after the D, so the second prompt is complete before anything is checked.
    size_t d = out.find(D3, first_prompt_end);
    return d != std::string::npos && out.find(B, d) != std::string::npos;
  })) << printable(term.output);
  const std::string& out = term.output;

  // First prompt: A, the user's own prompt, B.
  size_t a1 = out.find(A);
  size_t b1 = out.find(B);
  // A missing A also fails here, since npos is greater than any position.
  ASSERT_LT(a1, b1) << printable(out);
  EXPECT_NE(out.substr(a1, b1 - a1).find(c.user_prompt), std::string::npos) << printable(out);

  // The command: C (where the shell can tell), then D with its exit code, the new folder, and
  // the next prompt surrounded by A and B.
  size_t d = out.find(D3, first_prompt_end);
  if (c.reports_command_start) {
    size_t cmd = out.find(C, first_prompt_end);
    ASSERT_NE(cmd, std::string::npos) << printable(out);
    EXPECT_LT(cmd, d);
    // The typed line holds two commands, yet it must be announced once.
    EXPECT_EQ(count(out.substr(first_prompt_end, d - first_prompt_end), C), 1u);
  }
  // The zeroed extra byte keeps the name terminated even if it fills the buffer.
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host - 1);
  std::string folder = c.folder_as_url ? "\x1b]7;file://" + std::string(host) + url_path(work.string()) + "\x07"
                                       : "\x1b]9;9;\"" + work.string() + "\"\x07";
  size_t f = out.find(folder, d);
  ASSERT_NE(f, std::string::npos) << "no folder report " << printable(folder) << " in " << printable(out);
  size_t a2 = out.find(A, d);
  // If no A was found, this search starts at npos and finds nothing either; the assertions below
  // then report it.
  size_t b2 = out.find(B, a2);
  ASSERT_NE(a2, std::string::npos) << printable(out);
  EXPECT_LT(f, a2);
  ASSERT_NE(b2, std::string::npos) << printable(out);
  EXPECT_NE(out.substr(a2, b2 - a2).find(c.user_prompt), std::string::npos) << printable(out);
}

void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

INSTANTIATE_TEST_SUITE_P(
    InstalledShells, ShellCycle,
    ::testing::Values(ShellCase{"bash", "/usr/bin/bash", true, true, "user-bash> ",
                                [](const fs::path& home, std::vector<std::string>&) {
                                  // The trailing semicolon is deliberate input: joining more
                                  // commands with another one would give ";;", a syntax error in
                                  // bash.
                                  write_file(home / ".bashrc", "PS1='user-bash> '\nPROMPT_COMMAND='true;'\n");
                                }},
                      ShellCase{"zsh", "/usr/bin/zsh", true, true, "user-zsh> ",
                                [](const fs::path& home, std::vector<std::string>&) {
                                  // A prompt rebuilt by a hook on every prompt, as prompt themes do.
                                  write_file(home / ".zshrc",
                                             "autoload -Uz add-zsh-hook\n"
                                             "user_theme() { PROMPT='user-zsh> ' }\n"
                                             "add-zsh-hook precmd user_theme\n");
                                }},
                      ShellCase{"fish", "/usr/bin/fish", true, true, "user-fish> ",
                                [](const fs::path& home, std::vector<std::string>&) {
                                  write_file(
                                      home / ".config" / "fish" / "config.fish",
                                      "set -g fish_greeting ''\nfunction fish_prompt\n  printf 'user-fish> '\nend\n");
                                }},
                      ShellCase{"sh", "/usr/bin/sh", false, false, "user-sh> ",
                                [](const fs::path& home, std::vector<std::string>& env) {
                                  // An interactive POSIX sh reads the file named by ENV, so the
                                  // file has to be announced through that variable.
                                  write_file(home / ".shrc", "PS1='user-sh> '\n");
                                  env.push_back("ENV=" + (home / ".shrc").string());
                                }}),
    [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace orvane::profiles
