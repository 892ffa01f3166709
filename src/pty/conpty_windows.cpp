// Windows pseudo consoles (ConPTY): two anonymous pipes, CreatePseudoConsole, and the program
// started with the pseudo-console attribute. The console host (conhost) between them translates
// the program's console calls to the VT bytes the reader gets.
//
// How a session ends, in every case:
//  - the program ends: the waiter sees its handle signalled;
//  - kill(): TerminateProcess with exit code 1;
//  - hang_up(): the pseudo console is closed, which sends the program CTRL_CLOSE_EVENT as a
//    closed console window would; it is terminated once the grace has passed;
//  - close() (the record dropped): ClosePseudoConsole runs on a thread of its own, because it
//    returns only once conhost has written its last output, which the reader must still take;
//    the reader sees end of output when conhost has gone.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "pty/conpty_launch_windows.hpp"
#include "pty/pty_backend.hpp"

namespace orvane::pty {

namespace {

using windows::UniqueHandle;

// Flags of CreatePseudoConsole (not declared by mingw-w64): keep the cursor where the terminal
// has it, the terminal resizes its own buffer, keys arrive as win32-input-mode sequences.
constexpr DWORD kInheritCursor = 0x1;
constexpr DWORD kResizeQuirk = 0x2;
constexpr DWORD kWin32InputMode = 0x4;
constexpr DWORD kConsoleFlags = kInheritCursor | kResizeQuirk | kWin32InputMode;

// With kInheritCursor the console host asks the terminal where the cursor is (ESC [ 6 n) and holds
// the program's output until the answer comes; the terminal view answers. Wine's console host
// (Wine 8) sends no question and never any output, so under Wine the cursor starts at the top.
bool console_host_is_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

DWORD console_flags() {
  static const DWORD flags = console_host_is_wine() ? kConsoleFlags & ~kInheritCursor : kConsoleFlags;
  return flags;
}

// How often a writer waiting for room in the input pipe looks again: a pipe cannot be waited on.
constexpr DWORD kWritablePollMs = 10;

std::unexpected<std::string> failure(DWORD code) { return std::unexpected(windows::error_message(code)); }

// The pseudo-console calls, looked up at run time: Windows before 10 1809 has none, and there
// opening a terminal fails with a message instead of the program not starting at all.
struct ConPtyCalls {
  HRESULT(WINAPI* create)(COORD, HANDLE, HANDLE, DWORD, HPCON*) = nullptr;
  HRESULT(WINAPI* resize)(HPCON, COORD) = nullptr;
  void(WINAPI* close)(HPCON) = nullptr;
};

template <typename Fn>
void look_up(HMODULE module, const char* name, Fn& fn) {
  // Through void(*)(), the one function pointer type any other may be cast from without a warning.
  fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const ConPtyCalls& conpty() {
  static const ConPtyCalls calls = [] {
    ConPtyCalls c;
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
      look_up(kernel, "CreatePseudoConsole", c.create);
      look_up(kernel, "ResizePseudoConsole", c.resize);
      look_up(kernel, "ClosePseudoConsole", c.close);
    }
    if (!c.create || !c.resize || !c.close) c = ConPtyCalls{};
    return c;
  }();
  return calls;
}

COORD to_coord(PtySize size) { return COORD{static_cast<SHORT>(size.cols), static_cast<SHORT>(size.rows)}; }

// The pseudo console itself, shared by the console (close, resize) and the process (hang-up).
class ConsoleHost {
 public:
  explicit ConsoleHost(HPCON hpc) : hpc_(hpc) {}
  ~ConsoleHost() { close(); }
  // The console for the process attribute, before anyone can close it.
  HPCON handle() const { return hpc_; }
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  HRESULT resize(PtySize size) {
    std::lock_guard lock(mutex_);
    if (!hpc_) return S_OK;
    return conpty().resize(hpc_, to_coord(size));
  }

  // Closes the console without waiting: the call blocks until conhost has written all its output,
  // which only a reader can take.
  void close() {
    HPCON hpc;
    {
      std::lock_guard lock(mutex_);
      hpc = std::exchange(hpc_, nullptr);
    }
    // A console exists only once the calls were found; the check says so to the analyzer too.
    const auto close_console = conpty().close;
    if (!hpc || !close_console) return;
    std::thread([hpc, close_console] { close_console(hpc); }).detach();
  }

 private:
  std::mutex mutex_;
  HPCON hpc_;
};

class ConPtyConsole final : public PtyConsole {
 public:
  ConPtyConsole(std::shared_ptr<ConsoleHost> host, UniqueHandle input, UniqueHandle output)
      : host_(std::move(host)),
        input_(std::move(input)),
        output_(std::move(output)),
        closed_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(read_mutex_);
    if (!output_) return 0;
    const bool draining = closed_.load(std::memory_order_acquire);
    if (draining && drained_ >= kCloseDrainLimit) {
      // Nobody reads any more: let conhost's writes fail so that it can end.
      output_.reset();
      return 0;
    }
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(buffer.size());
    if (!::ReadFile(output_.get(), buffer.data(), want, &n, nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_BROKEN_PIPE || err == ERROR_OPERATION_ABORTED) return 0;  // conhost has gone
      return failure(err);
    }
    if (closed_.load(std::memory_order_acquire)) drained_ += n;
    return n;
  }

  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return 0;
    std::lock_guard lock(write_mutex_);
    if (!input_) return failure(ERROR_BROKEN_PIPE);
    DWORD n = 0;
    // The input pipe is in non-blocking mode: a full pipe takes nothing and says so.
    if (!::WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
      return failure(::GetLastError());
    return n;
  }

  bool wait_writable() override { return ::WaitForSingleObject(closed_event_.get(), kWritablePollMs) == WAIT_TIMEOUT; }

  std::expected<void, std::string> resize(PtySize size) override {
    const HRESULT hr = host_->resize(size);
    if (FAILED(hr)) return failure(static_cast<DWORD>(hr));
    return {};
  }

  void close() override {
    if (closed_.exchange(true)) return;
    ::SetEvent(closed_event_.get());
    {
      std::lock_guard lock(write_mutex_);
      input_.reset();
    }
    host_->close();
  }

 private:
  std::shared_ptr<ConsoleHost> host_;
  std::mutex write_mutex_;
  UniqueHandle input_;
  std::mutex read_mutex_;
  UniqueHandle output_;
  UniqueHandle closed_event_;  // set by close(); ends a writer's wait for room
  std::atomic<bool> closed_{false};
  std::size_t drained_ = 0;  // output read since the close; reader thread only
};

class ConPtyProcess final : public PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  ConPtyProcess(UniqueHandle process, std::shared_ptr<ConsoleHost> host)
      : process_(std::move(process)), host_(std::move(host)), wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  void kill() override {
    std::lock_guard lock(mutex_);
    if (has_exited()) return;
    killed_ = true;
    ::TerminateProcess(process_.get(), 1);
  }

  void hang_up(std::chrono::milliseconds grace) override {
    {
      std::lock_guard lock(mutex_);
      if (has_exited()) return;
      killed_ = true;
      const auto at = Clock::now() + grace;
      if (!kill_at_ || at < *kill_at_) kill_at_ = at;
    }
    host_->close();
    ::SetEvent(wake_.get());
  }

  std::int64_t wait() override {
    for (;;) {
      DWORD timeout = INFINITE;
      {
        std::lock_guard lock(mutex_);
        if (kill_at_) {
          auto left = std::chrono::ceil<std::chrono::milliseconds>(*kill_at_ - Clock::now()).count();
          if (left <= 0) {
            ::TerminateProcess(process_.get(), 1);
            kill_at_.reset();
          } else {
            timeout = static_cast<DWORD>(left);
          }
        }
      }
      HANDLE handles[] = {process_.get(), wake_.get()};
      const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, timeout);
      if (woke == WAIT_OBJECT_0) break;
      if (woke == WAIT_FAILED) return -1;
    }
    std::lock_guard lock(mutex_);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return -1;
    if (killed_) return 1;
    return static_cast<std::int64_t>(code);  // 32 bits, unsigned: NTSTATUS codes stay positive
  }

  std::optional<std::filesystem::path> folder() override { return std::nullopt; }

 private:
  bool has_exited() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

  UniqueHandle process_;
  std::shared_ptr<ConsoleHost> host_;
  UniqueHandle wake_;  // hang_up() wakes the waiter with it to set the kill deadline
  std::mutex mutex_;
  bool killed_ = false;
  std::optional<Clock::time_point> kill_at_;
};

bool is_file(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(windows::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class ConPtyOpened final : public OpenedPty {
 public:
  ConPtyOpened(std::shared_ptr<ConsoleHost> host, UniqueHandle input, UniqueHandle output)
      : host_(std::move(host)), input_(std::move(input)), output_(std::move(output)) {}

  std::expected<StartedPty, std::string> start(const LaunchPlan& plan) override {
    // One variable per name, the last given winning, as the block will hold them.
    EnvVars env;
    for (const auto& [name, value] : plan.env) windows_launch::set_variable_ci(env, name, value);
    const std::string* path = windows_launch::find_variable_ci(env, "Path");
    const std::string* pathext = windows_launch::find_variable_ci(env, "PATHEXT");
    auto program = windows_launch::find_program(plan.command, path ? *path : "", pathext ? *pathext : "",
                                                windows::narrow(plan.cwd.wstring()), is_file);
    if (!program) return failure(ERROR_FILE_NOT_FOUND);

    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> list_storage(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return failure(::GetLastError());
    struct ListGuard {
      LPPROC_THREAD_ATTRIBUTE_LIST l;
      ~ListGuard() { ::DeleteProcThreadAttributeList(l); }
    } guard{list};
    HPCON hpc = host_->handle();
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, hpc, sizeof hpc, nullptr, nullptr))
      return failure(::GetLastError());

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.lpAttributeList = list;

    std::wstring application = windows::widen(*program);
    std::wstring line = windows::widen(windows_launch::command_line(plan.command, plan.args));
    std::wstring block = windows_launch::environment_block(env, [](std::string_view s) { return windows::widen(s); });
    std::wstring cwd = plan.cwd.wstring();
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                          EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, block.data(),
                          cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi))
      return failure(::GetLastError());
    ::CloseHandle(pi.hThread);

    StartedPty started;
    started.process = std::make_shared<ConPtyProcess>(UniqueHandle(pi.hProcess), host_);
    started.console = std::make_shared<ConPtyConsole>(host_, std::move(input_), std::move(output_));
    host_.reset();
    return started;
  }

 private:
  std::shared_ptr<ConsoleHost> host_;  // closes the console when the start fails
  UniqueHandle input_;
  UniqueHandle output_;
};

std::optional<EnvVars> registry_values(HKEY root, const wchar_t* key_name) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  EnvVars vars;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD name_size = 16384;
    DWORD type = 0;
    DWORD data_size = 0;
    LONG status = ::RegEnumValueW(key, index, name, &name_size, nullptr, &type, nullptr, &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    std::wstring data(data_size / sizeof(wchar_t) + 1, L'\0');
    name_size = 16384;
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (::RegEnumValueW(key, index, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
        ERROR_SUCCESS)
      continue;
    data.resize(bytes / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    if (type == REG_EXPAND_SZ) {
      DWORD n = ::ExpandEnvironmentStringsW(data.c_str(), nullptr, 0);
      std::wstring expanded(n, L'\0');
      if (n && ::ExpandEnvironmentStringsW(data.c_str(), expanded.data(), n) == n) {
        expanded.resize(n - 1);
        data = std::move(expanded);
      }
    }
    vars.emplace_back(windows::narrow(std::wstring_view(name, name_size)), windows::narrow(data));
  }
  ::RegCloseKey(key);
  return vars;
}

EnvVars process_variables() {
  EnvVars vars;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (!block) return vars;
  for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
    std::wstring_view entry(p);
    // Names may begin with "=" (the per-drive folders "=C:"); those are not variables.
    const auto eq = entry.find(L'=', 1);
    if (entry.front() == L'=' || eq == std::wstring_view::npos) continue;
    windows_launch::set_variable_ci(vars, windows::narrow(entry.substr(0, eq)), windows::narrow(entry.substr(eq + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return vars;
}

}  // namespace

std::expected<std::unique_ptr<OpenedPty>, std::string> open_pty(PtySize size) {
  if (!conpty().create) return failure(ERROR_PROC_NOT_FOUND);
  UniqueHandle input_read, input_write, output_read, output_write;
  if (!::CreatePipe(input_read.out(), input_write.out(), nullptr, 0)) return failure(::GetLastError());
  if (!::CreatePipe(output_read.out(), output_write.out(), nullptr, 0)) return failure(::GetLastError());
  // Writes never wait for room: a full pipe takes nothing, and the session's writer waits instead.
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  if (!::SetNamedPipeHandleState(input_write.get(), &mode, nullptr, nullptr)) return failure(::GetLastError());
  HPCON hpc = nullptr;
  const HRESULT hr = conpty().create(to_coord(size), input_read.get(), output_write.get(), console_flags(), &hpc);
  if (FAILED(hr)) return failure(static_cast<DWORD>(hr));
  // conhost holds its own copies of these ends now.
  input_read.reset();
  output_write.reset();
  return std::make_unique<ConPtyOpened>(std::make_shared<ConsoleHost>(hpc), std::move(input_write),
                                        std::move(output_read));
}

EnvVars base_environment() {
  const auto system =
      registry_values(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager\\Environment");
  const auto user = registry_values(HKEY_CURRENT_USER, L"Environment");
  return windows_launch::merge_environment(process_variables(), system.value_or(EnvVars{}), user.value_or(EnvVars{}));
}

const EnvVars& required_environment() {
  static const EnvVars vars;
  return vars;
}

std::string_view pty_kind() { return "conpty"; }

}  // namespace orvane::pty
