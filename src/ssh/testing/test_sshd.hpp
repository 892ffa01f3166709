#pragma once
// Real peers for SSH tests: a test user and an sshd on 127.0.0.1, both removed again afterwards.
// They need root (useradd, sshd); callers skip when not root.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvane::ssh::testing {

struct ProgramResult {
  int exit_code = -1;  // -1 when it could not be started or did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs a program (looked up on PATH) to completion, feeding `input` to its standard input.
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input = "");

// A folder under the temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A local account with a home folder and a password.
class TestUser {
 public:
  static std::expected<std::unique_ptr<TestUser>, std::string> create(std::string name, std::string password);
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;
  ~TestUser();
  const std::string& name() const { return name_; }
  const std::string& password() const { return password_; }
  // Adds a public key line to the account's ~/.ssh/authorized_keys.
  std::expected<void, std::string> authorize_key(const std::string& public_key_line);

 private:
  TestUser(std::string name, std::string password) : name_(std::move(name)), password_(std::move(password)) {}
  std::string name_;
  std::string password_;
};

// sshd on 127.0.0.1 and a free port, with its own host key and configuration in a temporary
// folder. Only `users` may sign in, with their passwords (no PAM) or an authorized key; one
// server can so be both a jump host (for one user) and the target (for another).
class TestSshd {
 public:
  static std::expected<std::unique_ptr<TestSshd>, std::string> start(const std::vector<std::string>& users);
  TestSshd(const TestSshd&) = delete;
  TestSshd& operator=(const TestSshd&) = delete;
  ~TestSshd();
  std::uint16_t port() const { return port_; }
  // What sshd wrote to its log so far.
  std::string log() const;
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  TestSshd() = default;
  TempDir dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Every file below `folder` whose bytes contain `needle`.
std::vector<std::filesystem::path> files_containing(const std::filesystem::path& folder, const std::string& needle);

}  // namespace orvane::ssh::testing
