#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lib/bridge/channel.hpp"
#include "pty/chunk_queue.hpp"
#include "pty/pty_backend.hpp"
#include "pty/pty_spec.hpp"

namespace orvane::pty {

using SessionId = std::uint32_t;

inline constexpr std::string_view kTerminalClosed = "The terminal has closed.";

// Owns every terminal session of the process. A session lives in the table from a successful
// spawn until its waiter sees the process end; its three threads (reader, sender, waiter) then
// deliver the remaining output and report the exit code once.
class PtyManager {
 public:
  PtyManager() = default;
  PtyManager(const PtyManager&) = delete;
  PtyManager& operator=(const PtyManager&) = delete;
  // Ends every session and waits for all of their threads.
  ~PtyManager();

  std::expected<SessionId, std::string> spawn(const PtySpec& spec, std::string owner, bridge::ChannelPtr on_data,
                                              bridge::ChannelPtr on_exit);
  std::expected<void, std::string> write(SessionId id, std::string_view data);
  // Unknown ids succeed and do nothing.
  std::expected<void, std::string> resize(SessionId id, std::uint16_t cols, std::uint16_t rows);
  // Always succeeds; the exit is reported as for any exit.
  void kill(SessionId id);
  void kill_by_owner(std::string_view owner);
  void kill_all();

  // Sessions currently in the table (running, not yet draining).
  std::size_t session_count() const;

 private:
  struct Session {
    std::string owner;
    std::shared_ptr<PtyConsole> console;
    std::shared_ptr<PtyProcess> process;
    std::shared_ptr<ChunkQueue> output;  // told about input, so echoes go out without delay
    Session(std::string o, std::shared_ptr<PtyConsole> c, std::shared_ptr<PtyProcess> p, std::shared_ptr<ChunkQueue> q)
        : owner(std::move(o)), console(std::move(c)), process(std::move(p)), output(std::move(q)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { console->close(); }  // dropping the record ends the console's output
  };

  struct Waiter {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void remove(SessionId id);
  void join_finished_waiters();

  mutable std::mutex mutex_;
  std::map<SessionId, std::unique_ptr<Session>> sessions_;
  std::atomic<SessionId> next_id_{0};

  std::mutex waiters_mutex_;
  std::list<Waiter> waiters_;
};

}  // namespace orvane::pty
