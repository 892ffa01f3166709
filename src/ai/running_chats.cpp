#include "ai/running_chats.hpp"

#include <vector>

namespace orvane::ai {

RunningChats::~RunningChats() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
    table_.clear();
  }
  for (auto& worker : workers) worker.control->cancel();
  for (auto& worker : workers) worker.thread.join();
}

void RunningChats::reap_finished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished->load()) {
      // The thread has sent its last event and only returns now.
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

std::expected<void, std::string> RunningChats::start(std::uint32_t id, ChatJob job, bridge::ChannelPtr channel) {
  auto control = std::make_shared<StreamControl>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  reap_finished();
  if (workers_.size() >= limits_.max_streams) return std::unexpected(std::string(kTooManyStreamsText));
  table_[id] = control;
  // A failed send (the window has closed) is ignored; the answer still ends and leaves the table.
  auto send = [channel = std::move(channel)](const Json& event) {
    if (channel) channel->send_json(event);
  };
  std::thread thread([this, id, control, finished, send, job = std::move(job)] {
    run_chat_stream(job, limits_, *control, send, [&] { remove_entry(id, control.get()); });
    remove_entry(id, control.get());
    *finished = true;
  });
  workers_.push_back(Worker{control, finished, std::move(thread)});
  return {};
}

void RunningChats::cancel(std::uint32_t id) {
  std::shared_ptr<StreamControl> control;
  {
    std::lock_guard lock(mutex_);
    auto found = table_.find(id);
    if (found == table_.end()) return;
    control = std::move(found->second);
    table_.erase(found);
  }
  control->cancel();
}

void RunningChats::remove_entry(std::uint32_t id, const StreamControl* control) {
  std::lock_guard lock(mutex_);
  auto found = table_.find(id);
  // A newer answer under the same id keeps its entry.
  if (found != table_.end() && found->second.get() == control) table_.erase(found);
}

}  // namespace orvane::ai
