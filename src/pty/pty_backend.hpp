#pragma once
// The narrow interface between the session logic and the platform's pseudo terminals.
// One backend source file implements it per platform (posix_pty.cpp here).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pty/pty_spec.hpp"
#include "pty/spawn_rules.hpp"

namespace orvane::pty {

// The terminal's side of a session: output for the reader, input and size for the commands.
// Shared by the session record and the reader thread; closes when the last holder lets go.
class PtyConsole {
 public:
  virtual ~PtyConsole() = default;
  // Blocks until output arrives; returns the byte count, 0 at end of output.
  virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer) = 0;
  // Returns once every byte has been accepted (or the terminal is gone).
  virtual std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
  virtual std::expected<void, std::string> resize(PtySize size) = 0;
  // Ends the output: the reader still gets what is already waiting, then end of output.
  virtual void close() = 0;
};

// The process started in a console.
class PtyProcess {
 public:
  virtual ~PtyProcess() = default;
  // Ends the process; a process ended this way reports exit code 1. Best effort, never fails.
  virtual void kill() = 0;
  // Blocks until the process has ended; its exit code, or -1 when it cannot be waited for.
  virtual std::int64_t wait() = 0;
};

struct StartedPty {
  std::shared_ptr<PtyConsole> console;
  std::shared_ptr<PtyProcess> process;
};

struct LaunchPlan {
  std::string command;  // as the PtySpec names it
  std::vector<std::string> args;
  EnvVars env;
  std::filesystem::path cwd;
};

// A console that is open but runs nothing yet.
class OpenedPty {
 public:
  virtual ~OpenedPty() = default;
  // Starts the program in the console. The error is the system's text (the caller adds the
  // command); on failure the console is closed and nothing keeps running.
  virtual std::expected<StartedPty, std::string> start(const LaunchPlan& plan) = 0;
};

// Opens a console of the given size; the error is the system's text.
std::expected<std::unique_ptr<OpenedPty>, std::string> open_pty(PtySize size);

// The environment every session starts from.
EnvVars base_environment();
// Variables this backend's programs need, set only when the environment lacks them.
const EnvVars& required_environment();

// What the UI is told about this backend ("posix" or "conpty").
std::string_view pty_kind();

}  // namespace orvane::pty
