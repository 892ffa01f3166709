/*
 * Runs programs and sets up real SSH peers for tests. run_program spawns a child with pipes on its
 * standard streams, and TestUser drives useradd, chpasswd and userdel through it. TestSshd::start
 * writes a host key and a configuration into its own temporary folder, spawns sshd on a loopback
 * port and polls until it accepts a connection. The account, the server process and the folder are
 * each removed by the destructor of the object that holds them, which also cleans up when a later
 * setup step fails.
 */
#include "ssh/testing/test_sshd.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace orvane::ssh::testing {

namespace {

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes ahead of the destructor. Setting -1 matters: the number may be in use again by then,
  // and a second close would hit the wrong file.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The pointers lead into the strings of `argv`, which must outlive the result and stay unchanged.
// The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Port 0 in the bind lets the system pick a port, which getsockname then reads back. The socket
// closes on return, so nothing holds the port until sshd binds it. 0 means failure.
std::uint16_t free_port() {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return 0;
  return ntohs(addr.sin_port);
}

// A completed connect shows that a server is listening; the connection itself is dropped at once
// when `s` goes out of scope.
bool accepts(std::uint16_t port) {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Gives an empty string when the file cannot be opened, so callers cannot tell that from an empty
// file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input) {
  ProgramResult result;
  int in_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the child; only the copies that dup2 makes pass
  // the exec. If the child inherited the write end of its own input, it would never see that input
  // end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return result;
  Fd in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, 2);
  auto args = c_argv(argv);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.output = "cannot start " + argv[0] + ": " + std::generic_category().message(rc);
    return result;
  }
  // The child has its own copies now. As long as out_write stayed open here, the read loop below
  // would never reach end of file.
  in_read.reset();
  out_write.reset();

  // The inputs here are a line or two: far below a pipe's capacity, so writing first is safe.
  std::size_t written = 0;
  while (written < input.size()) {
    ssize_t n = ::write(in_write.fd, input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Ends the child's input; a program that reads until end of file would otherwise wait forever,
  // and so would the read below.
  in_write.reset();
  char buf[4096];
  for (ssize_t n; (n = ::read(out_read.fd, buf, sizeof buf)) > 0;)
    result.output.append(buf, static_cast<std::size_t>(n));

  // The child is collected only after its output has ended. Waiting first could hang both sides,
  // with the child blocked on a full pipe.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards. On
  // failure path_ stays empty, which the destructor and TestSshd::start both check.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-ssh-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::expected<std::unique_ptr<TestUser>, std::string> TestUser::create(std::string name, std::string password) {
  run_program({"userdel", "-r", "-f", name});  // left over from an interrupted run
  auto added = run_program({"useradd", "-m", "-s", "/bin/sh", name});
  if (added.exit_code != 0) return std::unexpected("useradd failed: " + added.output);
  // The object exists as soon as useradd has succeeded, so that a failing chpasswd still deletes
  // the account through the destructor.
  std::unique_ptr<TestUser> user(new TestUser(std::move(name), std::move(password)));
  // chpasswd reads name:password lines from standard input, which keeps the password off the
  // command line.
  auto set = run_program({"chpasswd"}, user->name_ + ":" + user->password_ + "\n");
  if (set.exit_code != 0) return std::unexpected("chpasswd failed: " + set.output);
  return user;
}

std::expected<void, std::string> TestUser::authorize_key(const std::string& public_key_line) {
  passwd* pw = ::getpwnam(name_.c_str());
  if (!pw) return std::unexpected("no passwd entry for " + name_);
  std::filesystem::path ssh_dir = std::filesystem::path(pw->pw_dir) / ".ssh";
  std::error_code ec;
  std::filesystem::create_directories(ssh_dir, ec);
  {
    // Appending keeps keys authorized earlier. The inner block closes the file before its owner is
    // changed.
    std::ofstream out(ssh_dir / "authorized_keys", std::ios::app);
    out << public_key_line << (public_key_line.ends_with('\n') ? "" : "\n");
    if (!out) return std::unexpected("cannot write authorized_keys");
  }
  // The folder and the file may have just been created by the calling user, so both are handed
  // over to the account.
  for (const auto& p : {ssh_dir, ssh_dir / "authorized_keys"})
    if (::chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0) return std::unexpected("chown failed");
  return {};
}

TestUser::~TestUser() { run_program({"userdel", "-r", "-f", name_}); }

std::expected<std::unique_ptr<TestSshd>, std::string> TestSshd::start(const std::vector<std::string>& users) {
  std::unique_ptr<TestSshd> sshd(new TestSshd());
  const auto& dir = sshd->dir_.path();
  if (dir.empty()) return std::unexpected("no temporary folder");
  std::error_code ec;
  std::filesystem::create_directories("/run/sshd", ec);  // sshd's privilege separation folder

  auto key = dir / "host_ed25519";
  auto keygen = run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string()});
  if (keygen.exit_code != 0) return std::unexpected("ssh-keygen failed: " + keygen.output);

  sshd->port_ = free_port();
  if (sshd->port_ == 0) return std::unexpected("no free port");
  auto config = dir / "sshd_config";
  {
    std::ofstream out(config);
    out << "ListenAddress 127.0.0.1\n"
        << "Port " << sshd->port_ << "\n"
        << "HostKey " << key.string() << "\n"
        << "PidFile " << (dir / "sshd.pid").string() << "\n"
        << "UsePAM no\n"
        << "PasswordAuthentication yes\n"
        << "KbdInteractiveAuthentication no\n"
        << "PubkeyAuthentication yes\n"
        << "PermitRootLogin no\n"
        << "AllowUsers";
    for (const auto& user : users) out << " " << user;
    // With StrictModes off, sshd does not refuse a key because of the owner or mode of the home
    // folder and key files.
    out << "\n"
        << "AcceptEnv COLORTERM TERM_PROGRAM TERM_PROGRAM_VERSION\n"
        << "StrictModes no\n"
        << "UseDNS no\n"
        << "PrintMotd no\n"
        << "PrintLastLog no\n"
        << "LogLevel VERBOSE\n";
  }

  std::string sshd_path = "/usr/sbin/sshd";  // sshd refuses to run from a relative path
  // -D keeps sshd in the foreground, so that pid_ is the server itself and can be waited for and
  // signalled. -e sends its log to standard error, which the actions below direct into sshd.log.
  std::vector<std::string> argv{sshd_path, "-D", "-e", "-f", config.string()};
  auto args = c_argv(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string log = (dir / "sshd.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = ::posix_spawn(&sshd->pid_, sshd_path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected("cannot start sshd: " + std::generic_category().message(rc));

  // Tries every 10 ms for about 10 seconds, since a successful spawn does not yet mean that sshd
  // is listening.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!accepts(sshd->port_)) {
    int status = 0;
    // WNOHANG only looks whether sshd has already ended. If so, this call has collected it, and
    // pid_ must go back to -1 or the destructor would signal a number that is no longer its child.
    if (::waitpid(sshd->pid_, &status, WNOHANG) == sshd->pid_) {
      sshd->pid_ = -1;
      return std::unexpected("sshd ended early: " + read_file(log));
    }
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("sshd did not listen: " + read_file(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return sshd;
}

TestSshd::~TestSshd() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Waiting leaves no zombie, and it means sshd has ended before dir_ is destroyed, which
    // happens after this body.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string TestSshd::log() const { return read_file(dir_.path() / "sshd.log"); }

// Reads each regular file whole and searches its bytes. An error while walking ends the search,
// and what was found up to then is returned.
std::vector<std::filesystem::path> files_containing(const std::filesystem::path& folder, const std::string& needle) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && read_file(it->path()).find(needle) != std::string::npos) found.push_back(it->path());
  }
  return found;
}

}  // namespace orvane::ssh::testing
