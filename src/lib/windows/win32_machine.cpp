#include "lib/windows/win32_machine.hpp"

#include "lib/files/windows_handle.hpp"
#include "lib/windows/paths.hpp"

#include <windows.h>

#include <utility>
#include <vector>

namespace orvane::windows {

namespace {

using Handle = UniqueHandle;

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

}  // namespace

bool Win32Machine::is_file(const std::string& path) const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<Machine::Output> Win32Machine::run_hidden(const std::string& program,
                                                        const std::vector<std::string>& args) const {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end, write_end;
  if (!::CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) return std::nullopt;
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  // Standard input and error go to NUL: only the output is wanted.
  Handle null_dev(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
  if (null_dev.get() == INVALID_HANDLE_VALUE) return std::nullopt;

  // Only these two handles reach the child, so processes started at the same time by other
  // threads never hold the pipe open.
  HANDLE inherited[] = {null_dev.get(), write_end.get()};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> list_storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::nullopt;
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST l;
    ~ListGuard() { ::DeleteProcThreadAttributeList(l); }
  } guard{list};
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr))
    return std::nullopt;

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null_dev.get();
  si.StartupInfo.hStdOutput = write_end.get();
  si.StartupInfo.hStdError = null_dev.get();
  si.lpAttributeList = list;

  std::string command_line = quote_argument(program);
  for (const auto& a : args) command_line += " " + quote_argument(a);
  std::wstring wide_line = widen(command_line);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo, &pi))
    return std::nullopt;
  Handle process(pi.hProcess), thread(pi.hThread);
  write_end.reset();  // the child holds the only write end now: end of output is end of the pipe
  null_dev.reset();

  Output output;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(read_end.get(), buf, sizeof buf, &n, nullptr) && n > 0)
    output.stdout_bytes.insert(output.stdout_bytes.end(), buf, buf + n);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.get(), &code);
  output.exit_code = static_cast<int>(code);
  return output;
}

}  // namespace orvane::windows
