/*
 * Turns the login shell and the shells found on PATH into profiles ready to start.
 * list_posix_profiles gathers the environment, the passwd shell and the installed script paths,
 * and detect_posix_profiles does the choosing: the login shell first, then the table of known
 * shells without duplicates. make_profile builds each entry, and the family taken from the
 * program's file name decides its arguments and variables. A null files pointer leaves out
 * whatever needs a script file.
 */
#include "profiles/posix_profiles.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lib/posix/path_search.hpp"
#include "profiles/windows_profiles.hpp"

namespace orvane::profiles {

namespace {

enum class Family { Bash, Zsh, Fish, Sh, PowerShell, Other };

struct Known {
  const char* program;  // the name searched on PATH
  Family family;
};

// Searched on PATH in this order.
constexpr Known kKnownShells[] = {
    {"bash", Family::Bash}, {"zsh", Family::Zsh},         {"fish", Family::Fish},
    {"sh", Family::Sh},     {"pwsh", Family::PowerShell},
};

// Compares the whole file name, so "bash-5.2" is Other and starts without integration.
Family family_of(const std::string& base) {
  if (base == "bash") return Family::Bash;
  if (base == "zsh") return Family::Zsh;
  if (base == "fish") return Family::Fish;
  if (base == "pwsh" || base == "pwsh-preview") return Family::PowerShell;
  if (base == "sh" || base == "dash" || base == "ash" || base == "ksh" || base == "ksh93" || base == "mksh" ||
      base == "posh")
    return Family::Sh;
  return Family::Other;
}

// PowerShell is not called "pwsh" here: the UI picks a profile with that id before the first one,
// and the first profile (the login shell) is meant to be the automatic default.
std::string id_of(Family family, const std::string& base) {
  return family == Family::PowerShell ? "powershell-core" : base;
}

std::string name_of(Family family, const std::string& base) {
  switch (family) {
    case Family::Bash: return "Bash";
    case Family::Zsh: return "Zsh";
    case Family::Fish: return "Fish";
    case Family::PowerShell: return "PowerShell";
    case Family::Sh: return base == "sh" ? "sh" : base;
    case Family::Other: return base;
  }
  return base;
}

// A single-quoted fish string.
std::string fish_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // These are the two characters with a meaning inside fish's single quotes: it's.fish becomes
    // 'it\'s.fish'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

ShellProfile make_profile(const std::string& path, const Environment& env, const IntegrationFiles* files) {
  std::string base = std::filesystem::path(path).filename().string();
  Family family = family_of(base);
  ShellProfile p{id_of(family, base),
                 name_of(family, base),
                 path,
                 {},
                 {{"TERM", "xterm-256color"}},
                 family == Family::PowerShell ? "powershell" : "bash"};
  switch (family) {
    case Family::Bash:
      if (files) p.args = {"--rcfile", files->bash_rcfile.string()};
      break;
    case Family::Zsh:
      if (files) {
        // zsh looks for its start-up files in ZDOTDIR, so this points it at the integration's
        // folder. The user's own value would be hidden by that and travels in a second variable.
        p.env.emplace_back("ZDOTDIR", files->zsh_dotdir.string());
        if (auto own = env.get("ZDOTDIR")) p.env.emplace_back(kUserZdotdirVariable, *own);
      }
      break;
    case Family::Fish:
      if (files) p.args = {"--init-command", "source " + fish_quoted(files->fish_script.string())};
      break;
    case Family::Sh:
      if (files) {
        // An interactive POSIX sh reads the file named by ENV; a value the user had set is passed
        // on separately, as for zsh.
        p.env.emplace_back("ENV", files->sh_env.string());
        if (auto own = env.get("ENV")) p.env.emplace_back(kUserEnvVariable, *own);
      }
      break;
    case Family::PowerShell:
      // The same start-up script as on Windows; it reports the folder as OSC 9;9.
      p.args = powershell_args();
      break;
    case Family::Other: break;
  }
  return p;
}

// The order matters: the optional is tested before it is read, and the text before its first
// character. nologin and false are executable files, so they have to be refused by name.
bool usable_shell(const std::optional<std::string>& path) {
  if (!path || path->empty() || (*path)[0] != '/') return false;
  std::string base = std::filesystem::path(*path).filename().string();
  if (base == "nologin" || base == "false" || base == "true") return false;
  return posix::is_executable_file(*path);
}

// Device and inode are compared after links are followed: /bin/bash and /usr/bin/bash are one file
// where /bin links to /usr/bin. If either path cannot be read, they count as different.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::optional<std::string> login_shell(const Environment& env, const std::optional<std::string>& pw_shell) {
  if (auto shell = env.get("SHELL"); usable_shell(shell)) return shell;
  if (usable_shell(pw_shell)) return pw_shell;
  return std::nullopt;
}

std::vector<ShellProfile> detect_posix_profiles(const Environment& env, const std::optional<std::string>& pw_shell,
                                                const IntegrationFiles* files) {
  std::vector<ShellProfile> profiles;
  auto login = login_shell(env, pw_shell);
  if (login) profiles.push_back(make_profile(*login, env, files));
  for (const auto& known : kKnownShells) {
    auto path = posix::find_program(known.program, env);
    if (!path) continue;
    ShellProfile p = make_profile(*path, env, files);
    // An equal id drops the PATH entry even when it is another file: with the login shell
    // /opt/bin/zsh, /usr/bin/zsh is not listed. Ids therefore stay unique in the result.
    bool duplicate = false;
    for (const auto& existing : profiles) {
      // "sh" is usually a link to another shell (dash) and is still listed under its own name.
      if (existing.id == p.id || (known.family != Family::Sh && same_file(existing.command, p.command)))
        duplicate = true;
    }
    if (!duplicate) profiles.push_back(std::move(p));
  }
  return profiles;
}

std::optional<std::string> passwd_shell() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size; 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_shell || !*pw.pw_shell)
    return std::nullopt;
  // pw_shell points into buf, which ends with this function, so the text is copied out.
  return std::string(pw.pw_shell);
}

std::vector<ShellProfile> list_posix_profiles() {
  const Environment& env = process_environment();
  auto installed = install_integration(integration_folder(env));
  // The pointer refers to the local installed, which lives until detection has returned.
  return detect_posix_profiles(env, passwd_shell(), installed ? &*installed : nullptr);
}

}  // namespace orvane::profiles
