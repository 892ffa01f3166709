#pragma once
#include <cstdint>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ai/chat_stream.hpp"
#include "ai/limits.hpp"
#include "lib/bridge/channel.hpp"

namespace orvane::ai {

inline constexpr std::string_view kTooManyStreamsText =
    "Too many AI answers are streaming at once. Stop one and try again.";

// The chat answers in progress, from every window. Each streams on a thread of its own, so a
// slow or silent service holds up nothing else; the table maps a request id to the control that
// stops it. The lock is held only to insert, remove or look up, never across network waits.
class RunningChats {
 public:
  explicit RunningChats(AiLimits limits = {}) : limits_(limits) {}
  // Stops every answer still streaming and waits for its thread.
  ~RunningChats();
  RunningChats(const RunningChats&) = delete;
  RunningChats& operator=(const RunningChats&) = delete;

  // Starts streaming under `id`, sending its events to `channel`. An entry with the same id is
  // replaced: the earlier answer streams on but can no longer be stopped. Fails with
  // kTooManyStreamsText when the limits' number of answers is streaming already.
  std::expected<void, std::string> start(std::uint32_t id, ChatJob job, bridge::ChannelPtr channel);
  // Stops the answer under `id` at once: no further event is sent for it. An id not streaming is
  // ignored.
  void cancel(std::uint32_t id);

  const AiLimits& limits() const { return limits_; }

 private:
  struct Worker {
    std::shared_ptr<StreamControl> control;
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };
  // Joins the threads of answers that have ended. Called with the lock held.
  void reap_finished();
  void remove_entry(std::uint32_t id, const StreamControl* control);

  AiLimits limits_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<StreamControl>> table_;
  std::list<Worker> workers_;
};

}  // namespace orvane::ai
