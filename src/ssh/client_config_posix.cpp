/*
 * Runs the client with -G and collects its standard output through a pipe, within a time and a
 * size limit. The child is spawned, read until end of output or a limit, killed if unfinished, and
 * then reaped. Text is returned only after a complete read and exit code 0.
 */
#include "ssh/client_config.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace orvane::ssh {

namespace {

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // Death by a signal gives -1, which the caller treats as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::string> client_config_within(const std::string& client, const std::vector<std::string>& args,
                                                const ClientConfigLimits& limits) {
  int out[2];
  // Close-on-exec keeps both ends out of the child; the dup2 copy on descriptor 1 stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;

  std::vector<std::string> argv_text{client, "-G"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, which must not change from here on.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, client.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent must also close its write end, or read would never report end of output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }

  std::string text;
  bool complete = false;
  // A fixed deadline, so interrupted calls and small reads do not extend the time.
  auto deadline = std::chrono::steady_clock::now() + limits.time;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[4096];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      complete = true;
      break;
    }
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > limits.max_output) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Killed before the wait, which could otherwise block on a client still running.
  if (!complete) ::kill(pid, SIGKILL);
  int code = wait_for(pid);
  if (!complete || code != 0) return std::nullopt;
  return text;
}

}  // namespace orvane::ssh
