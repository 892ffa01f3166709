#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "lib/bridge/channel.hpp"
#include "pty/chunk_queue.hpp"
#include "pty/input_queue.hpp"
#include "pty/pty_backend.hpp"
#include "pty/pty_spec.hpp"

namespace orvane::pty {

using SessionId = std::uint32_t;

inline constexpr std::string_view kTerminalClosed = "The terminal has closed.";

// How long a hung-up program may take to end before it is killed: a closed tab or window, and the
// application quitting (all sessions at once, while the application waits).
inline constexpr std::chrono::milliseconds kHangUpGrace{2000};
inline constexpr std::chrono::milliseconds kQuitGrace{1000};
// How long the manager's destructor waits for the sessions' threads, all sessions together.
// Threads still busy then (a sender held by a window that never takes its output) are let go.
inline constexpr std::chrono::milliseconds kQuitLimit{2000};

// Owns every terminal session of the process. A session lives in the table from a successful
// spawn until its waiter sees the process end; its four threads (reader, sender, writer, waiter)
// then deliver the remaining output and report the exit code once.
//
// No call waits for a program: input is queued per session and written by the session's writer
// thread as the program reads it; output waits in a bounded queue, so a program writing faster
// than its window shows is held in its own write(); ending a session hangs it up and kills it
// only after a grace, from the session's waiter thread.
class PtyManager {
 public:
  PtyManager() = default;
  PtyManager(const PtyManager&) = delete;
  PtyManager& operator=(const PtyManager&) = delete;
  // Hangs up every session and waits for their threads, at most kQuitLimit in all.
  ~PtyManager();

  std::expected<SessionId, std::string> spawn(const PtySpec& spec, std::string owner, bridge::ChannelPtr on_data,
                                              bridge::ChannelPtr on_exit);
  // Queues the bytes whole or fails (see InputQueue); never waits for the program.
  std::expected<void, std::string> write(SessionId id, std::string_view data);
  // Unknown ids succeed and do nothing.
  std::expected<void, std::string> resize(SessionId id, std::uint16_t cols, std::uint16_t rows);
  // Always succeeds and returns at once; the program is hung up, killed after kHangUpGrace, and
  // its exit (code 1) is reported as for any exit.
  void kill(SessionId id);
  void kill_by_owner(std::string_view owner);
  // As kill, for every session, with kQuitGrace.
  void kill_all();

  // The folder the session's program works in now; nothing for ids not in the table or where the
  // system cannot tell.
  std::optional<std::filesystem::path> folder(SessionId id) const;

  // The program running in the session's foreground when that is not its own process (a shell
  // running `sleep` gives "sleep"); nothing when the process itself is in the foreground, for ids
  // not in the table and where the system cannot tell. Reads /proc: call it off the UI thread.
  std::optional<std::string> foreground_program(SessionId id) const;

  // Sessions currently in the table (running, not yet draining).
  std::size_t session_count() const;

  // What the host holds for a running session: input the program has not read yet, and output
  // read from the terminal but not yet handed to the channel. nullopt for ids not in the table.
  struct Backlog {
    std::size_t input = 0;
    std::size_t output = 0;
  };
  std::optional<Backlog> backlog(SessionId id) const;

 private:
  struct Session {
    std::string owner;
    std::shared_ptr<PtyConsole> console;
    std::shared_ptr<PtyProcess> process;
    std::shared_ptr<ChunkQueue> output;  // told about input, so echoes go out without delay
    std::shared_ptr<InputQueue> input;
    Session(std::string o, std::shared_ptr<PtyConsole> c, std::shared_ptr<PtyProcess> p,
            std::shared_ptr<ChunkQueue> out, std::shared_ptr<InputQueue> in)
        : owner(std::move(o)),
          console(std::move(c)),
          process(std::move(p)),
          output(std::move(out)),
          input(std::move(in)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
      // Dropping the record ends the console's output and its input.
      console->close();
      input->close();
    }
  };

  // The session table, shared with the waiter threads so that one let go at quit can still
  // finish without the manager.
  struct Table {
    mutable std::mutex mutex;
    std::map<SessionId, std::shared_ptr<Session>> sessions;
    std::shared_ptr<Session> find(SessionId id) const;
    void remove(SessionId id);
  };

  // Set by a waiter thread as its last act.
  struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    void set();
    bool wait_until(std::chrono::steady_clock::time_point deadline);
    bool is_set();
  };

  struct Waiter {
    std::thread thread;
    std::shared_ptr<Finished> finished;
    std::shared_ptr<ChunkQueue> output;
  };

  void hang_up_where(std::chrono::milliseconds grace, const std::function<bool(const Session&)>& which);
  void join_finished_waiters();

  std::shared_ptr<Table> table_ = std::make_shared<Table>();
  std::atomic<SessionId> next_id_{0};

  std::mutex waiters_mutex_;
  std::list<Waiter> waiters_;
};

}  // namespace orvane::pty
