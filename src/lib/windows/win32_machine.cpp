/*
 * Implements Machine with Win32 calls. A run creates a pipe, hands its write end to the child
 * through start_hidden and drains the read end before waiting for the exit. In the other order, a
 * child that fills the pipe would block while this side waits for it.
 */
#include "lib/windows/win32_machine.hpp"

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/windows/hidden_process.hpp"

#include <windows.h>

namespace orvane::windows {

bool Win32Machine::is_file(const std::string& path) const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<Machine::Output> Win32Machine::run_hidden(const std::string& program,
                                                        const std::vector<std::string>& args) const {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle read_end, write_end;
  if (!::CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) return std::nullopt;
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle process(start_hidden(program, args, write_end.get()));
  if (!process) return std::nullopt;
  write_end.reset();  // the child holds the only write end now: end of output is end of the pipe

  Output output;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(read_end.get(), buf, sizeof buf, &n, nullptr) && n > 0)
    output.stdout_bytes.insert(output.stdout_bytes.end(), buf, buf + n);
  ::WaitForSingleObject(process.get(), INFINITE);
  // Remains 1, a failure, if the exit code cannot be read.
  DWORD code = 1;
  ::GetExitCodeProcess(process.get(), &code);
  // Codes with the top bit set turn negative: 0xC0000005 becomes -1073741819.
  output.exit_code = static_cast<int>(code);
  return output;
}

}  // namespace orvane::windows
