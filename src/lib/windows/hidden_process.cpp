/*
 * Starts a child with an explicit list of the handles it may inherit. The list is sized, built and
 * filled first, then the same handles become the standard streams, and last the quoted command
 * line goes to CreateProcessW. A failure at one of these steps returns null.
 */
#include "lib/windows/hidden_process.hpp"

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/windows/paths.hpp"

namespace orvane::windows {

HANDLE start_hidden(const std::string& program, const std::vector<std::string>& args, HANDLE out) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle null_dev(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr));
  if (!null_dev) return nullptr;
  // The attribute list keeps a pointer to this array, not a copy, so the array must outlive the
  // CreateProcessW call.
  HANDLE inherited[] = {null_dev.get(), out};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return nullptr;
  // Declared after storage, so the list is deleted before the bytes it lives in are freed.
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST l;
    ~ListGuard() { ::DeleteProcThreadAttributeList(l); }
  } guard{list};
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr))
    return nullptr;

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null_dev.get();
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = null_dev.get();
  si.lpAttributeList = list;

  // CreateProcessW gets no separate program name and takes it from the first token, so a path with
  // spaces must be quoted like the arguments.
  std::string command_line = quote_argument(program);
  for (const auto& a : args) command_line += " " + quote_argument(a);
  std::wstring wide_line = widen(command_line);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo, &pi))
    return nullptr;
  ::CloseHandle(pi.hThread);
  return pi.hProcess;
}

}  // namespace orvane::windows
