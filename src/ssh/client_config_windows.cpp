// The client's settings on Windows: the client runs without a window, its output comes through a
// named pipe read with overlapped calls, so the read waits no longer than the time left.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "lib/files/windows_handle.hpp"
#include "lib/windows/hidden_process.hpp"
#include "ssh/client_config.hpp"

namespace orvane::ssh {

namespace {

using windows::UniqueHandle;

struct Pipe {
  UniqueHandle read_end;   // overlapped, kept here
  UniqueHandle write_end;  // inheritable, the child's standard output
};

// Anonymous pipes cannot be read with a time limit; a named pipe of one instance, which only this
// process can have created (FILE_FLAG_FIRST_PIPE_INSTANCE), can.
std::optional<Pipe> output_pipe() {
  static std::atomic<unsigned> counter{0};
  std::wstring name = L"\\\\.\\pipe\\orvane-ssh-config-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter) + L"-" + std::to_wstring(::GetTickCount64());
  Pipe pipe;
  pipe.read_end = UniqueHandle(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr));
  if (!pipe.read_end) return std::nullopt;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe.write_end = UniqueHandle(
      ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pipe.write_end) return std::nullopt;
  return pipe;
}

DWORD milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

enum class ReadEnd { Data, Finished, GaveUp };

// One overlapped read of at most `size` bytes, waiting until the deadline at most.
ReadEnd read_some(HANDLE pipe, HANDLE event, char* buf, DWORD size, DWORD& got,
                  std::chrono::steady_clock::time_point deadline) {
  OVERLAPPED ov{};
  ov.hEvent = event;
  got = 0;
  if (!::ReadFile(pipe, buf, size, nullptr, &ov)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE) return ReadEnd::Finished;
    if (err != ERROR_IO_PENDING) return ReadEnd::GaveUp;
    if (::WaitForSingleObject(event, milliseconds_left(deadline)) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &ov);
      ::GetOverlappedResult(pipe, &ov, &got, TRUE);  // the buffer must outlive the read
      return ReadEnd::GaveUp;
    }
  }
  if (!::GetOverlappedResult(pipe, &ov, &got, FALSE))
    return ::GetLastError() == ERROR_BROKEN_PIPE ? ReadEnd::Finished : ReadEnd::GaveUp;
  return ReadEnd::Data;
}

}  // namespace

std::optional<std::string> client_config_within(const std::string& client, const std::vector<std::string>& args,
                                                const ClientConfigLimits& limits) {
  auto pipe = output_pipe();
  if (!pipe) return std::nullopt;
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return std::nullopt;

  std::vector<std::string> client_args{"-G"};
  client_args.insert(client_args.end(), args.begin(), args.end());
  UniqueHandle process(windows::start_hidden(client, client_args, pipe->write_end.get()));
  pipe->write_end.reset();  // the child holds the only write end now: end of output is end of the pipe
  if (!process) return std::nullopt;

  std::string text;
  bool complete = false;
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  char buf[4096];
  while (milliseconds_left(deadline) > 0) {
    DWORD got = 0;
    ReadEnd end = read_some(pipe->read_end.get(), event.get(), buf, sizeof buf, got, deadline);
    if (end == ReadEnd::Finished) complete = true;
    if (end != ReadEnd::Data) break;
    if (text.size() + got > limits.max_output) break;
    text.append(buf, got);
  }
  // After the end of its output the client gets what is left of the time to exit.
  if (!complete || ::WaitForSingleObject(process.get(), milliseconds_left(deadline)) != WAIT_OBJECT_0) {
    complete = false;
    ::TerminateProcess(process.get(), 1);
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  if (!complete || !::GetExitCodeProcess(process.get(), &code) || code != 0) return std::nullopt;
  return text;
}

}  // namespace orvane::ssh
