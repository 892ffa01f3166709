/*
 * Checks Windows shell detection without a Windows machine: a FakeMachine says which files exist
 * and what a program prints, and a MapEnvironment supplies the variables. The first tests pin the
 * PowerShell script and the cmd prompt as text, including the order of their marks, since neither
 * shell is run here. The detection tests then compare ids, commands and whole profiles for various
 * machines. The last table feeds raw bytes to the WSL list parser on its own.
 */
#include "profiles/windows_profiles.hpp"

#include <gtest/gtest.h>

#include "lib/text/encoding.hpp"
#include "lib/windows/fake_machine.hpp"

namespace orvane::profiles {
namespace {

using windows::FakeMachine;

// Low byte first, so 'U' becomes 55 00. Code units are copied unchecked, which lets a test pass in
// an unpaired surrogate.
std::vector<std::uint8_t> utf16(std::u16string_view s) {
  std::vector<std::uint8_t> out;
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

std::vector<std::string> ids(const std::vector<ShellProfile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.id);
  return out;
}

// The pointer refers into `profiles` and is valid only while that vector lives unchanged; null
// means that no profile has the id.
const ShellProfile* find(const std::vector<ShellProfile>& profiles, std::string_view id) {
  for (const auto& p : profiles)
    if (p.id == id) return &p;
  return nullptr;
}

TEST(PowerShellStartup, ScriptIsEncodedAfterTheFixedArguments) {
  EXPECT_EQ(kPowerShellStartupScript.size(), 555u);
  // The raw literal opens just before a line break and closes just after one, so both breaks
  // belong to the script.
  EXPECT_EQ(kPowerShellStartupScript.front(), '\n');
  EXPECT_EQ(kPowerShellStartupScript.back(), '\n');
  auto args = powershell_args();
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "-NoLogo");
  EXPECT_EQ(args[1], "-NoExit");
  EXPECT_EQ(args[2], "-EncodedCommand");
  auto decoded = text::base64_decode(args[3]);
  ASSERT_TRUE(decoded.has_value());
  // The script is plain ASCII, so each of its 555 characters takes one two-byte unit: 1110 bytes.
  // A byte order mark would add two.
  EXPECT_EQ(decoded->size(), 2 * 555u);  // UTF-16LE, no byte order mark
  EXPECT_EQ(text::utf16le_to_utf8_lossy(*decoded), kPowerShellStartupScript);
}

TEST(PowerShellStartup, ScriptWrapsTheKeptPromptWithTheMarks) {
  const std::string script(kPowerShellStartupScript);
  // Gives the first position of a part. A missing part is recorded as a failure but the test goes
  // on, so one run can report several.
  auto at = [&](std::string_view part) {
    auto pos = script.find(part);
    EXPECT_NE(pos, std::string::npos) << part;
    return pos;
  };
  // Installed once: guarded by the global flag, which is then set, and the old prompt kept.
  EXPECT_LT(at("if (-not (Test-Path variable:global:__orvane))"), at("$global:__orvane = $true"));
  // Called just for its check that the text is present; the position is not needed.
  at("$global:__orvanePrompt = $function:prompt");
  // The success flag is read first, before anything else in the prompt can change it.
  EXPECT_LT(at("function global:prompt {"), at("$ok = $?"));
  // The first '$' after the function's opening is the one in "$ok = $?", so no variable is used
  // before it. PowerShell resets $? with each statement, so a later read would report on the
  // prompt's own code.
  EXPECT_EQ(at("$ok = $?"), script.find('$', at("function global:prompt {")));
  at("$code = if ($ok) { 0 } elseif ($null -ne $global:LASTEXITCODE -and $global:LASTEXITCODE -ne 0) "
     "{ $global:LASTEXITCODE } else { 1 }");
  at("$e = [char]27; $b = [char]7");
  // D, the folder (FileSystem only), A, the kept prompt joined, B — in that order.
  size_t d = at("\"$e]133;D;$code$b\"");
  size_t folder = at("if ($PWD.Provider.Name -eq 'FileSystem') { $out += \"$e]9;9;`\"$($PWD.ProviderPath)`\"$b\" }");
  size_t a = at("\"$e]133;A$b\"");
  size_t kept = at("-join (& $global:__orvanePrompt)");
  size_t b = at("\"$out$e]133;B$b\"");
  EXPECT_LT(d, folder);
  EXPECT_LT(folder, a);
  EXPECT_LT(a, kept);
  EXPECT_LT(kept, b);
}

TEST(CmdPrompt, IsTheMarkedClassicPrompt) {
  // Each of the three 133 marks takes 11 characters with its terminator, the folder report 12 and
  // "$P$G" 4: 33 + 12 + 4 = 49.
  EXPECT_EQ(kCmdPrompt.size(), 49u);
  // In cmd's PROMPT, $e is the escape character, so each "$e\" is the terminator that closes a
  // mark. $P is the current folder and $G the '>' sign.
  EXPECT_EQ(kCmdPrompt, R"($e]133;D$e\$e]133;A$e\$e]9;9;$P$e\$P$G$e]133;B$e\)");
}

TEST(WindowsDetection, FullMachineInOrder) {
  MapEnvironment env{{"SystemRoot", "C:\\Windows"},
                     {"ProgramFiles", "C:\\Program Files"},
                     {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
                     {"PATH", "C:\\Windows\\system32;C:\\Program Files\\PowerShell\\7\\"}};
  FakeMachine machine;
  // The fake wsl.exe answers with exit code 0 and three names; the middle one must not reach the
  // profiles.
  machine.file("C:\\Program Files\\PowerShell\\7\\pwsh.exe")
      .file("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe")
      .file("C:\\Program Files\\Git\\bin\\bash.exe")
      .file("C:\\Windows\\System32\\wsl.exe")
      .program("C:\\Windows\\System32\\wsl.exe", {0, utf16(u"Ubuntu-22.04\r\ndocker-desktop\r\nDebian\r\n")});
  auto profiles = detect_windows_profiles(env, machine);

  // Compares the order as well as the content: the order of the shells is fixed, and the
  // distributions keep the order in which wsl.exe lists them.
  EXPECT_EQ(ids(profiles),
            (std::vector<std::string>{"pwsh", "powershell", "cmd", "gitbash", "wsl:Ubuntu-22.04", "wsl:Debian"}));
  // Whole profiles are compared, so a change to any field, argument or variable shows up here.
  EXPECT_EQ(
      profiles[0],
      (ShellProfile{
          "pwsh", "PowerShell", "C:\\Program Files\\PowerShell\\7\\pwsh.exe", powershell_args(), {}, "powershell"}));
  EXPECT_EQ(profiles[1], (ShellProfile{"powershell",
                                       "Windows PowerShell",
                                       "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                                       powershell_args(),
                                       {},
                                       "powershell"}));
  EXPECT_EQ(profiles[2], (ShellProfile{"cmd",
                                       "Command Prompt",
                                       "C:\\Windows\\System32\\cmd.exe",
                                       {},
                                       {{"PROMPT", std::string(kCmdPrompt)}},
                                       "cmd"}));
  EXPECT_EQ(profiles[3], (ShellProfile{"gitbash",
                                       "Git Bash",
                                       "C:\\Program Files\\Git\\bin\\bash.exe",
                                       {"--login", "-i"},
                                       {{"TERM", "xterm-256color"}, {"CHERE_INVOKING", "1"}},
                                       "bash"}));
  EXPECT_EQ(profiles[4], (ShellProfile{"wsl:Ubuntu-22.04",
                                       "Ubuntu-22.04",
                                       "C:\\Windows\\System32\\wsl.exe",
                                       {"-d", "Ubuntu-22.04", "--cd", "~"},
                                       {},
                                       "wsl"}));
  // One call in all: the other shells are found by looking at files, and the distributions are
  // listed with a single run.
  ASSERT_EQ(machine.calls().size(), 1u);
  EXPECT_EQ(machine.calls()[0].second, (std::vector<std::string>{"-l", "-q"}));

  Json json = to_json(profiles[3]);
  // The exact text also pins the key order: TERM stays before CHERE_INVOKING, as inserted, where
  // sorting would swap them.
  EXPECT_EQ(json.dump(),
            R"({"id":"gitbash","name":"Git Bash","command":"C:\\Program Files\\Git\\bin\\bash.exe",)"
            R"("args":["--login","-i"],"env":{"TERM":"xterm-256color","CHERE_INVOKING":"1"},"kind":"bash"})");
  // A profile without variables must still give an object, so that readers of the JSON need no
  // special case.
  EXPECT_EQ(to_json(profiles[4])["env"], Json::object());
}

struct DetectionCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  MapEnvironment env;
  // Paths that exist on the fake machine; a path not listed here is reported as missing.
  std::vector<std::string> files;
  std::vector<std::string> expected_ids;
  // When empty, the command is not checked and just the ids count.
  std::string id;       // a profile to look at
  std::string command;  // its expected command
};

class WindowsDetectionCases : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(WindowsDetectionCases, ProbesInOrder) {
  const auto& c = GetParam();
  FakeMachine machine;
  for (const auto& f : c.files) machine.file(f);
  auto profiles = detect_windows_profiles(c.env, machine);
  EXPECT_EQ(ids(profiles), c.expected_ids);
  if (!c.id.empty()) {
    const ShellProfile* p = find(profiles, c.id);
    // Stops the test here, because the next line reads through the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->command, c.command);
  }
}

// Cases without variables rely on the default folders C:\Windows and C:\Program Files. In the PATH
// case the quoted entry holds a semicolon, so splitting at every semicolon would miss C:\My;Shells
// and pick C:\Later instead; C:\Tools has no pwsh.exe and is passed over. The case without
// LOCALAPPDATA offers the files that an empty value would lead to, which must not be picked up.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsDetectionCases,
    ::testing::Values(
        DetectionCase{"nothing_but_windows", {}, {}, {"cmd"}, "cmd", "C:\\Windows\\System32\\cmd.exe"},
        DetectionCase{
            "system_root_variable", {{"SystemRoot", "D:\\WINNT"}}, {}, {"cmd"}, "cmd", "D:\\WINNT\\System32\\cmd.exe"},
        DetectionCase{"pwsh_on_path_beats_installed_folder",
                      {{"PATH", "C:\\Tools;\"C:\\My;Shells\";C:\\Later"}},
                      {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", "C:\\My;Shells\\pwsh.exe", "C:\\Later\\pwsh.exe"},
                      {"pwsh", "cmd"},
                      "pwsh",
                      "C:\\My;Shells\\pwsh.exe"},
        DetectionCase{
            "installed_7_before_preview",
            {},
            {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", "C:\\Program Files\\PowerShell\\7-preview\\pwsh.exe"},
            {"pwsh", "cmd"},
            "pwsh",
            "C:\\Program Files\\PowerShell\\7\\pwsh.exe"},
        DetectionCase{"only_the_preview",
                      {{"ProgramFiles", "E:\\Apps"}},
                      {"E:\\Apps\\PowerShell\\7-preview\\pwsh.exe"},
                      {"pwsh", "cmd"},
                      "pwsh",
                      "E:\\Apps\\PowerShell\\7-preview\\pwsh.exe"},
        DetectionCase{"windows_powershell_only",
                      {},
                      {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
                      {"powershell", "cmd"},
                      "powershell",
                      "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        DetectionCase{"git_bash_per_user",
                      {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}},
                      {"C:\\Users\\u\\AppData\\Local\\Programs\\Git\\bin\\bash.exe"},
                      {"cmd", "gitbash"},
                      "gitbash",
                      "C:\\Users\\u\\AppData\\Local\\Programs\\Git\\bin\\bash.exe"},
        DetectionCase{"git_bash_machine_wide_first",
                      {{"LOCALAPPDATA", "C:\\L"}},
                      {"C:\\L\\Programs\\Git\\bin\\bash.exe", "C:\\Program Files\\Git\\bin\\bash.exe"},
                      {"cmd", "gitbash"},
                      "gitbash",
                      "C:\\Program Files\\Git\\bin\\bash.exe"},
        DetectionCase{"per_user_git_bash_needs_local_app_data",
                      {},
                      {"\\Programs\\Git\\bin\\bash.exe", "Programs\\Git\\bin\\bash.exe"},
                      {"cmd"},
                      "",
                      ""},
        DetectionCase{"wsl_not_installed", {}, {}, {"cmd"}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsDetection, WslThatFailsOrCannotRunAddsNothing) {
  FakeMachine not_running;
  // The file exists but no answer is set up for running it, which stands for a program that cannot
  // be started.
  not_running.file("C:\\Windows\\System32\\wsl.exe");
  EXPECT_EQ(ids(detect_windows_profiles(MapEnvironment{}, not_running)), std::vector<std::string>{"cmd"});

  FakeMachine failing;
  // The output looks like a proper list, so only the exit code can keep Ubuntu out.
  failing.file("C:\\Windows\\System32\\wsl.exe").program("C:\\Windows\\System32\\wsl.exe", {-1, utf16(u"Ubuntu\r\n")});
  EXPECT_EQ(ids(detect_windows_profiles(MapEnvironment{}, failing)), std::vector<std::string>{"cmd"});

  FakeMachine absent;  // answers if asked, but wsl.exe is not a file: never run
  absent.program("C:\\Windows\\System32\\wsl.exe", {0, utf16(u"Ubuntu\r\n")});
  EXPECT_EQ(ids(detect_windows_profiles(MapEnvironment{}, absent)), std::vector<std::string>{"cmd"});
  EXPECT_TRUE(absent.calls().empty());
}

struct WslCase {
  const char* name;
  // Kept as raw bytes, because some cases are not whole UTF-16 units.
  std::vector<std::uint8_t> output;
  std::vector<std::string> names;
};

// Takes a view with a length, so NUL bytes inside are kept. The literals passed in need the sv
// suffix for this; a plain literal would end at its first NUL.
std::vector<std::uint8_t> raw(std::string_view bytes) { return {bytes.begin(), bytes.end()}; }

class WslList : public ::testing::TestWithParam<WslCase> {};

TEST_P(WslList, Names) { EXPECT_EQ(parse_wsl_list(GetParam().output), GetParam().names); }

using namespace std::string_view_literals;

// Padding NULs are trimmed like white space, so a line of nothing else counts as blank. With an
// odd number of bytes the last one has no partner and is dropped: the lone X leaves just Arch. The
// wide space U+3000 and the no-break space U+00A0 are trimmed at the ends, while the space inside
// My Distro stays. A surrogate without its pair turns into U+FFFD, the bytes EF BF BD, and the
// rest of the name survives. Five NUL bytes are two units and a leftover, which give no name.
INSTANTIATE_TEST_SUITE_P(
    Table, WslList,
    ::testing::Values(
        // What wsl.exe prints: UTF-16LE, CRLF, a trailing blank line.
        WslCase{"usual", raw("U\0b\0u\0n\0t\0u\0\r\0\n\0D\0e\0b\0i\0a\0n\0\r\0\n\0\r\0\n\0"sv), {"Ubuntu", "Debian"}},
        WslCase{"nul_padding_and_blank_lines",
                raw("U\0b\0u\0n\0t\0u\0\0\0\0\0\r\0\n\0\0\0\0\0\r\0\n\0 \0\t\0\n\0"sv),
                {"Ubuntu"}},
        WslCase{"odd_trailing_byte", raw("A\0r\0c\0h\0\r\0\n\0X"sv), {"Arch"}},
        WslCase{"no_final_line_break", raw("A\0r\0c\0h\0"sv), {"Arch"}},
        WslCase{
            "lf_only_and_spaces", utf16(u"  Ubuntu-22.04  \n\u3000kali-linux\u00a0\n"), {"Ubuntu-22.04", "kali-linux"}},
        WslCase{"inner_space_kept", utf16(u"My Distro\r\n"), {"My Distro"}},
        WslCase{"docker_desktop_skipped",
                utf16(u"docker-desktop\r\ndocker-desktop-data\r\nUbuntu\r\nmy-docker-desktop\r\n"),
                {"Ubuntu", "my-docker-desktop"}},
        WslCase{"unpaired_surrogate_replaced", utf16(u"Deb\xD800ian\r\n"), {"Deb\xEF\xBF\xBDian"}},
        WslCase{"non_ascii_name", utf16(u"Ubuntu-\u00e9t\u00e9\r\n"), {"Ubuntu-\xC3\xA9t\xC3\xA9"}},
        WslCase{"empty", {}, {}}, WslCase{"only_nuls", raw("\0\0\0\0\0"sv), {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::profiles
