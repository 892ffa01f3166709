/*
 * Builds the list of shells a Windows machine offers, looking at files and programs through
 * windows::Machine and at variables through Environment. PowerShell profiles carry the start-up
 * script below as an encoded argument and cmd carries a PROMPT variable, which is how these shells
 * come to print their prompt marks. WSL needs more than a file check: wsl.exe is run, its output
 * is decoded and split into names, and each name becomes a profile.
 */
#include "profiles/windows_profiles.hpp"

#include <optional>

#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"
#include "lib/windows/paths.hpp"

namespace orvane::profiles {

// Checks, in order: a single install per session; the exit code from the success flag, else
// LASTEXITCODE when set and non-zero, else 1; the folder only for FileSystem locations; the kept
// prompt's output joined without separators.
const std::string_view kPowerShellStartupScript = R"ps(
if (-not (Test-Path variable:global:__orvane)) {
  $global:__orvane = $true
  $global:__orvanePrompt = $function:prompt
  function global:prompt {
    $ok = $?
    $code = if ($ok) { 0 } elseif ($null -ne $global:LASTEXITCODE -and $global:LASTEXITCODE -ne 0) { $global:LASTEXITCODE } else { 1 }
    $e = [char]27; $b = [char]7
    $out = "$e]133;D;$code$b"
    if ($PWD.Provider.Name -eq 'FileSystem') { $out += "$e]9;9;`"$($PWD.ProviderPath)`"$b" }
    $out += "$e]133;A$b"
    $out += -join (& $global:__orvanePrompt)
    return "$out$e]133;B$b"
  }
}
)ps";

namespace {

// Unicode white space, plus NUL (wsl.exe pads its output with it).
bool trimmed(char32_t c) { return c == 0 || text::is_white_space(c); }

// The order of the candidates is their priority; the first one that exists wins.
std::optional<std::string> first_file(const windows::Machine& machine, std::initializer_list<std::string> candidates) {
  for (const auto& path : candidates)
    if (machine.is_file(path)) return path;
  return std::nullopt;
}

std::optional<std::string> find_pwsh(const Environment& env, const windows::Machine& machine,
                                     const std::string& program_files) {
  // PATH comes before the install folders, so the copy the user would get by typing pwsh is
  // preferred. A missing PATH counts as empty.
  for (const auto& folder : windows::split_path_list(env.get("PATH").value_or(""))) {
    std::string candidate = windows::join(folder, "pwsh.exe");
    if (machine.is_file(candidate)) return candidate;
  }
  return first_file(machine, {windows::join(program_files, "PowerShell\\7\\pwsh.exe"),
                              windows::join(program_files, "PowerShell\\7-preview\\pwsh.exe")});
}

std::optional<std::string> find_git_bash(const Environment& env, const windows::Machine& machine,
                                         const std::string& program_files) {
  if (machine.is_file(windows::join(program_files, "Git\\bin\\bash.exe")))
    return windows::join(program_files, "Git\\bin\\bash.exe");
  // Without the variable there is no per-user path to build, so the search ends with no result.
  if (auto local = env.get("LOCALAPPDATA"))
    return first_file(machine, {windows::join(*local, "Programs\\Git\\bin\\bash.exe")});
  return std::nullopt;
}

}  // namespace

std::vector<std::string> powershell_args() {
  // -NoExit keeps the session open after the script has run. Encoding spares the script's quotes
  // and line breaks from command-line parsing.
  return {"-NoLogo", "-NoExit", "-EncodedCommand",
          text::base64_encode(text::utf8_to_utf16le(kPowerShellStartupScript))};
}

std::vector<std::string> parse_wsl_list(std::span<const std::uint8_t> output) {
  std::string text = text::utf16le_to_utf8_lossy(output);
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = orvane::text::trim_code_points(line, trimmed);
    // A prefix test: docker-desktop-data is dropped too, while my-docker-desktop stays.
    if (!line.empty() && !line.starts_with("docker-desktop")) names.emplace_back(line);
    start = end + 1;
  }
  return names;
}

std::vector<ShellProfile> detect_windows_profiles(const Environment& env, const windows::Machine& machine) {
  const std::string root = env.get("SystemRoot").value_or("C:\\Windows");
  const std::string program_files = env.get("ProgramFiles").value_or("C:\\Program Files");
  std::vector<ShellProfile> profiles;

  if (auto pwsh = find_pwsh(env, machine, program_files))
    profiles.push_back({"pwsh", "PowerShell", *pwsh, powershell_args(), {}, "powershell"});

  std::string windows_powershell = windows::join(root, "System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  if (machine.is_file(windows_powershell))
    profiles.push_back({"powershell", "Windows PowerShell", windows_powershell, powershell_args(), {}, "powershell"});

  // Added without a file check, so the returned list is never empty.
  profiles.push_back({"cmd",
                      "Command Prompt",
                      windows::join(root, "System32\\cmd.exe"),
                      {},
                      {{"PROMPT", std::string(kCmdPrompt)}},
                      "cmd"});

  // A login shell would normally move to the home folder; CHERE_INVOKING tells Git Bash's start-up
  // files to stay in the folder it was started in.
  if (auto bash = find_git_bash(env, machine, program_files))
    profiles.push_back({"gitbash",
                        "Git Bash",
                        *bash,
                        {"--login", "-i"},
                        {{"TERM", "xterm-256color"}, {"CHERE_INVOKING", "1"}},
                        "bash"});

  std::string wsl = windows::join(root, "System32\\wsl.exe");
  // Checking the file first means no process is started where WSL is absent.
  if (machine.is_file(wsl)) {
    auto listed = machine.run_hidden(wsl, {"-l", "-q"});
    // After a non-zero exit code the output is ignored, so that an error message is not read as
    // distribution names.
    if (listed && listed->exit_code == 0) {
      // The "wsl:" prefix keeps ids distinct: a distribution named cmd becomes wsl:cmd and does
      // not clash with Command Prompt. "--cd ~" starts it in the Linux home folder.
      for (auto& name : parse_wsl_list(listed->stdout_bytes))
        profiles.push_back({"wsl:" + name, name, wsl, {"-d", name, "--cd", "~"}, {}, "wsl"});
    }
  }
  return profiles;
}

}  // namespace orvane::profiles
