#pragma once
// The narrow interface between the session logic and the platform's pseudo terminals.
// One backend source file implements it per platform (posix_pty.cpp here).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pty/pty_spec.hpp"
#include "pty/spawn_rules.hpp"

namespace orvane::pty {

// Output a closed console still hands to its reader at most. A background program that keeps the
// terminal open and keeps writing after the session's process has ended cannot hold the session.
inline constexpr std::size_t kCloseDrainLimit = 1024 * 1024;

// The terminal's side of a session: output for the reader, input for the writer, size for the
// commands. Shared by the session record and the session's threads; closes when the last holder
// lets go.
class PtyConsole {
 public:
  virtual ~PtyConsole() = default;
  // Blocks until output arrives; returns the byte count, 0 at end of output.
  virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer) = 0;
  // Offers input without waiting; returns how many bytes the terminal took, 0 when it is full.
  virtual std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) = 0;
  // Waits until the terminal can take input again; false once the console is closed or the
  // terminal side is gone, when no input will ever be taken.
  virtual bool wait_writable() = 0;
  virtual std::expected<void, std::string> resize(PtySize size) = 0;
  // The program the terminal runs in the foreground when that is not the session's own process
  // (see busy_program); nothing when the process itself is in the foreground or the system cannot
  // tell. Reads the system's process table.
  virtual std::optional<std::string> foreground_program() { return std::nullopt; }
  // Ends the output: the reader still gets what is already waiting (at most kCloseDrainLimit
  // bytes), then end of output. A writer waiting for room gives up.
  virtual void close() = 0;
};

// The process started in a console.
class PtyProcess {
 public:
  virtual ~PtyProcess() = default;
  // Ends the process at once; a process ended this way reports exit code 1. Best effort, never
  // fails, never waits.
  virtual void kill() = 0;
  // Asks the process to end as a closed terminal would (a hang-up), so it can save its state and
  // say goodbye; kills it once `grace` has passed while wait() is waiting for it. A process ended
  // after this reports exit code 1 too. A later call can only shorten the grace. Never waits.
  virtual void hang_up(std::chrono::milliseconds grace) = 0;
  // Blocks until the process has ended; its exit code, or -1 when it cannot be waited for.
  virtual std::int64_t wait() = 0;
  // The folder the process works in now, where the system tells; nothing once it has ended.
  virtual std::optional<std::filesystem::path> folder() = 0;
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
