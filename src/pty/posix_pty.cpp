// POSIX pseudo terminals: posix_openpt + posix_spawn, the child leading its own session with the
// terminal as its controlling terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/posix/os_error.hpp"
#include "lib/posix/unique_fd.hpp"
#include "pty/pty_backend.hpp"

extern char** environ;

namespace orvane::pty {

namespace {

std::unexpected<std::string> failure(int err) { return std::unexpected(os_error_message(err)); }

// State the console and the process share: once the child has been reaped, a writer waiting for
// room in a terminal that nobody reads any more gives up.
struct SharedState {
  std::atomic<bool> child_ended{false};
  pid_t shell = -1;  // the child, which leads its own process group; set before any thread starts
};

class PosixConsole final : public PtyConsole {
 public:
  PosixConsole(UniqueFd master, UniqueFd wake, std::shared_ptr<SharedState> state)
      : master_(std::move(master)), wake_(std::move(wake)), state_(std::move(state)) {}

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      // Once closed, hand out what is waiting, but not without end (a background writer).
      const bool draining = closed_.load(std::memory_order_acquire);
      if (draining && drained_ >= kCloseDrainLimit) return 0;
      ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
      if (n > 0) {
        if (draining) drained_ += static_cast<std::size_t>(n);
        return static_cast<std::size_t>(n);
      }
      if (n == 0) return 0;
      int err = errno;
      if (err == EINTR) continue;
      if (err == EIO) return 0;  // Linux: every holder of the terminal side has closed it
      if (err != EAGAIN) return failure(err);
      if (draining) return 0;  // closed, and nothing more is waiting
      pollfd fds[2] = {{master_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return failure(errno);
    }
  }

  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return 0;
    for (;;) {
      ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN) return 0;
      return failure(err);
    }
  }

  bool wait_writable() override {
    for (;;) {
      if (closed_.load(std::memory_order_acquire)) return false;
      // The timeout only matters once the child is gone and nobody will read the input again.
      pollfd fds[2] = {{master_.get(), POLLOUT, 0}, {wake_.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, 100);
      if (ready < 0 && errno != EINTR) return false;
      if (fds[1].revents & POLLIN) return false;
      if (fds[0].revents & POLLOUT) return true;
      if (fds[0].revents & (POLLHUP | POLLERR)) return false;
      if (ready == 0 && state_->child_ended.load()) return false;
    }
  }

  std::expected<void, std::string> resize(PtySize size) override {
    winsize ws{};
    ws.ws_col = size.cols;
    ws.ws_row = size.rows;
    if (::ioctl(master_.get(), TIOCSWINSZ, &ws) != 0) return failure(errno);
    return {};
  }

  std::optional<std::string> foreground_program() override {
    if (state_->child_ended.load()) return std::nullopt;
    const pid_t group = ::tcgetpgrp(master_.get());
    if (group <= 0 || group == state_->shell) return std::nullopt;
    std::string comm;
    UniqueFd file(::open(("/proc/" + std::to_string(group) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    if (file) {
      std::array<char, kProgramNameLimit + 1> buffer{};
      ssize_t n;
      do n = ::read(file.get(), buffer.data(), buffer.size());
      while (n < 0 && errno == EINTR);
      if (n > 0) comm.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    return busy_program(group, state_->shell, comm);
  }

  void close() override {
    closed_.store(true, std::memory_order_release);
    std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  UniqueFd master_;
  UniqueFd wake_;  // readable once closed; wakes the reader and the writer
  std::shared_ptr<SharedState> state_;
  std::atomic<bool> closed_{false};
  std::size_t drained_ = 0;  // output read since the close; used by the reader thread only
};

class PosixProcess final : public PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  PosixProcess(pid_t pid, UniqueFd pidfd, UniqueFd wake, std::shared_ptr<SharedState> state)
      : pid_(pid), pidfd_(std::move(pidfd)), wake_(std::move(wake)), state_(std::move(state)) {}

  ~PosixProcess() override {
    // Normally the waiter has reaped the child; otherwise end it here rather than leave a zombie.
    std::lock_guard lock(mutex_);
    if (!reaped_) {
      signal_group(SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  void kill() override {
    // The lock keeps the signal from reaching a recycled pid: the waiter reaps under it.
    std::lock_guard lock(mutex_);
    if (reaped_ || has_exited()) return;
    killed_ = true;
    signal_group(SIGKILL);
  }

  void hang_up(std::chrono::milliseconds grace) override {
    {
      std::lock_guard lock(mutex_);
      if (reaped_ || has_exited()) return;
      killed_ = true;
      signal_group(SIGHUP);
      signal_group(SIGCONT);  // a stopped program cannot act on the hang-up
      const auto at = Clock::now() + grace;
      if (!kill_at_ || at < *kill_at_) kill_at_ = at;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wake_.get(), &one, sizeof one);
  }

  std::int64_t wait() override {
    // Wait without reaping, so kill() can still address the pid safely until we reap below.
    for (;;) {
      int timeout = -1;
      {
        std::lock_guard lock(mutex_);
        if (kill_at_) {
          auto left = std::chrono::ceil<std::chrono::milliseconds>(*kill_at_ - Clock::now()).count();
          if (left <= 0) {
            signal_group(SIGKILL);
            kill_at_.reset();
          } else {
            timeout = static_cast<int>(left);
          }
        }
      }
      pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) break;  // fall back to a plain blocking wait
      if (fds[0].revents & POLLIN) break;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto r = ::read(wake_.get(), &count, sizeof count);
      }
    }

    std::lock_guard lock(mutex_);
    int status = 0;
    pid_t reaped;
    do reaped = ::waitpid(pid_, &status, 0);
    while (reaped < 0 && errno == EINTR);
    reaped_ = true;
    state_->child_ended.store(true);
    if (reaped != pid_) return -1;
    if (killed_ && (WIFSIGNALED(status) || WIFEXITED(status))) return 1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
  }

  std::optional<std::filesystem::path> folder() override {
    // Under the lock, so the pid cannot have been reused by another process.
    std::lock_guard lock(mutex_);
    if (reaped_) return std::nullopt;
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/cwd", ec);
    if (ec || !path.is_absolute()) return std::nullopt;
    return path;
  }

 private:
  // Whether the child has already ended on its own (not yet reaped); called under the lock.
  bool has_exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }
  // The child leads its own process group; signal the whole group. Called under the lock.
  void signal_group(int sig) const {
    if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
  }

  pid_t pid_;
  UniqueFd pidfd_;  // readable once the child has ended
  UniqueFd wake_;   // hang_up() wakes the waiter with it to set the kill deadline
  std::shared_ptr<SharedState> state_;
  std::mutex mutex_;
  bool reaped_ = false;
  bool killed_ = false;
  std::optional<Clock::time_point> kill_at_;
};

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
  char buf[256];
  std::size_t n = ::confstr(_CS_PATH, buf, sizeof buf);
  return n > 0 && n <= sizeof buf ? std::string(buf) : std::string("/usr/bin:/bin");
}

// The program's command line and environment, laid out as execve takes them.
struct ExecImage {
  std::string program;
  std::vector<std::string> strings;  // argv then envp storage
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string cwd;
};

ExecImage make_image(std::string program, const LaunchPlan& plan) {
  ExecImage image;
  image.program = std::move(program);
  image.cwd = plan.cwd.string();
  image.strings.reserve(1 + plan.args.size() + plan.env.size());
  image.strings.push_back(plan.command);
  for (const auto& a : plan.args) image.strings.push_back(a);
  for (const auto& [name, value] : plan.env) image.strings.push_back(name + "=" + value);
  std::size_t argc = 1 + plan.args.size();
  for (std::size_t i = 0; i < image.strings.size(); ++i)
    (i < argc ? image.argv : image.envp).push_back(image.strings[i].data());
  image.argv.push_back(nullptr);
  image.envp.push_back(nullptr);
  return image;
}

// A posix_spawn object, initialised and destroyed with its pair of functions.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { Init(&value_); }
  ~SpawnObject() { Destroy(&value_); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  T* get() { return &value_; }

 private:
  T value_{};
};

using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init, ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// Starts the program leading a session of its own, with the terminal (by its path) as controlling
// terminal and standard descriptors, in its folder, with the default signal actions and no mask.
// posix_spawn shares this process's memory until the child has become the program, so neither a
// copy of the host's page tables nor their release at exec holds up the calling thread, as fork
// did. Returns the child's process id, or the error the child met (chdir's, execve's, ...).
std::expected<pid_t, int> spawn_in_terminal(const ExecImage& image, const char* terminal_path) {
  SpawnActions actions;
  SpawnAttributes attributes;
  // Opened by a session leader without one, the terminal becomes its controlling terminal.
  if (int err = ::posix_spawn_file_actions_addopen(actions.get(), 0, terminal_path, O_RDWR, 0))
    return std::unexpected(err);
  for (int target = 1; target <= 2; ++target)
    if (int err = ::posix_spawn_file_actions_adddup2(actions.get(), 0, target)) return std::unexpected(err);
  if (int err = ::posix_spawn_file_actions_addchdir_np(actions.get(), image.cwd.c_str())) return std::unexpected(err);
  // Descriptors some library opened without close-on-exec must not reach the program either.
  if (int err = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)) return std::unexpected(err);

  // The host may ignore or handle signals; the program starts with the defaults and no mask.
  sigset_t all;
  sigset_t none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  if (int err = ::posix_spawnattr_setflags(attributes.get(),
                                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK))
    return std::unexpected(err);

  pid_t pid = 0;
  if (int err = ::posix_spawn(&pid, image.program.c_str(), actions.get(), attributes.get(), image.argv.data(),
                              image.envp.data()))
    return std::unexpected(err);
  return pid;
}

class PosixOpenedPty final : public OpenedPty {
 public:
  PosixOpenedPty(UniqueFd master, UniqueFd terminal) : master_(std::move(master)), terminal_(std::move(terminal)) {}

  std::expected<StartedPty, std::string> start(const LaunchPlan& plan) override {
    const std::string* path = find_variable(plan.env, "PATH");
    auto program = find_program(plan.command, path ? *path : default_search_path(), plan.cwd, is_executable_file);
    if (!program) return failure(ENOENT);
    ExecImage image = make_image(std::move(*program), plan);

    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return failure(errno);
    std::array<char, 128> terminal_path{};
    if (int err = ::ptsname_r(master_.get(), terminal_path.data(), terminal_path.size())) return failure(err);

    auto spawned = spawn_in_terminal(image, terminal_path.data());
    // Only the child may hold the terminal side, or end of output would never come.
    terminal_.reset();
    if (!spawned) return failure(spawned.error());
    pid_t pid = *spawned;

    auto state = std::make_shared<SharedState>();
    state->shell = pid;
    // Handles to wait for the child and to wake that wait; without them the child cannot stay.
    // (glibc 2.36 declares pidfd_open without C linkage, so call it directly.)
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    int handle_error = pidfd ? 0 : errno;
    UniqueFd process_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!process_wake && handle_error == 0) handle_error = errno;
    auto process = std::make_shared<PosixProcess>(pid, std::move(pidfd), std::move(process_wake), state);
    if (handle_error != 0) return failure(handle_error);  // dropping the process kills and reaps it

    int flags = ::fcntl(master_.get(), F_GETFL);
    ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK);
    StartedPty started;
    started.console = std::make_shared<PosixConsole>(std::move(master_), std::move(wake), state);
    started.process = std::move(process);
    return started;
  }

 private:
  UniqueFd master_;
  UniqueFd terminal_;
};

}  // namespace

std::expected<std::unique_ptr<OpenedPty>, std::string> open_pty(PtySize size) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return failure(errno);
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return failure(errno);
  // The terminal side, opened straight from the master without a path lookup.
  UniqueFd terminal(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal) return failure(errno);
  if (terminal.get() <= 2) {
    // Keep it off the standard descriptors, which the child overwrites with dup2.
    UniqueFd moved(::fcntl(terminal.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved) return failure(errno);
    terminal = std::move(moved);
  }
  winsize ws{};
  ws.ws_col = size.cols;
  ws.ws_row = size.rows;
  if (::ioctl(master.get(), TIOCSWINSZ, &ws) != 0) return failure(errno);
  // Line editing in the terminal knows UTF-8 (a backspace erases a whole character).
  termios tio{};
  if (::tcgetattr(terminal.get(), &tio) == 0) {
    tio.c_iflag |= IUTF8;
    ::tcsetattr(terminal.get(), TCSANOW, &tio);
  }
  return std::make_unique<PosixOpenedPty>(std::move(master), std::move(terminal));
}

EnvVars base_environment() {
  EnvVars vars;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    set_variable(vars, entry.substr(0, eq), std::string(entry.substr(eq + 1)));
  }
  return vars;
}

const EnvVars& required_environment() {
  static const EnvVars vars{{"TERM", "xterm-256color"}};
  return vars;
}

std::string_view pty_kind() { return "posix"; }

}  // namespace orvane::pty
