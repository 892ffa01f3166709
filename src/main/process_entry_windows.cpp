// The C runtime's argv is in the ANSI code page; the command line is read again as UTF-16.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "lib/files/windows_text.hpp"
#include "lib/host/environment.hpp"
#include "main/process_entry.hpp"
#include "ssh/askpass_variables.hpp"

namespace orvane::app {

namespace {

// The arguments after the program name; none when the command line cannot be split.
std::vector<std::string> command_line_arguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return {};
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(windows::narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace

EntryDecision process_entry(int, char**) {
  return decide_entry(process_environment().get(ssh::kAskpassIdVariable), command_line_arguments());
}

}  // namespace orvane::app
