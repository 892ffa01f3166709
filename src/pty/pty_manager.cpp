#include "pty/pty_manager.hpp"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "lib/host/folders.hpp"
#include "lib/version.hpp"
#include "pty/chunk_queue.hpp"
#include "pty/output_pump.hpp"
#include "pty/spawn_rules.hpp"

namespace orvane::pty {

namespace {

constexpr std::chrono::milliseconds kExitGrace{60};  // lets the console's last output reach the reader

void name_this_thread(SessionId id, std::string_view role) {
  ::pthread_setname_np(::pthread_self(), session_thread_name(id, role).c_str());
}

bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

PtyManager::~PtyManager() {
  kill_all();
  std::list<Waiter> waiters;
  {
    std::lock_guard lock(waiters_mutex_);
    waiters.swap(waiters_);
  }
  for (auto& w : waiters) w.thread.join();
}

std::expected<SessionId, std::string> PtyManager::spawn(const PtySpec& spec, std::string owner,
                                                        bridge::ChannelPtr on_data, bridge::ChannelPtr on_exit) {
  join_finished_waiters();

  auto opened = open_pty(floor_size(spec.cols, spec.rows));
  if (!opened) return std::unexpected("Couldn't open a terminal: " + opened.error());

  LaunchPlan plan;
  plan.command = spec.command;
  plan.args = spec.args;
  plan.env = session_environment(base_environment(), program_version(), required_environment(), spec.env);
  plan.cwd = start_folder(spec.cwd, is_folder, profile_folder());
  auto started = (*opened)->start(plan);
  if (!started) return std::unexpected("Couldn't start " + spec.command + ": " + started.error());
  opened->reset();

  auto console = started->console;
  auto process = started->process;
  auto queue = std::make_shared<ChunkQueue>();
  const SessionId id = ++next_id_;
  {
    std::lock_guard lock(mutex_);
    sessions_.emplace(id, std::make_unique<Session>(std::move(owner), console, process, queue));
  }

  // The reader and sender are joined by the waiter, or here when the session cannot get going.
  struct Workers {
    std::thread reader;
    std::thread sender;
  };
  auto workers = std::make_shared<Workers>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    workers->reader = std::thread([id, console, queue] {
      name_this_thread(id, "read");
      run_reader(*console, *queue);
    });
    workers->sender = std::thread([id, queue, on_data] {
      name_this_thread(id, "send");
      run_sender(*queue, *on_data);
    });
    std::thread waiter([this, id, console, process, on_exit, done, workers]() mutable {
      name_this_thread(id, "wait");
      const std::int64_t code = process->wait();
      std::this_thread::sleep_for(kExitGrace);
      remove(id);
      // The record may already be gone; the output must end either way.
      console->close();
      workers->reader.join();
      workers->sender.join();
      // Let go of the console before reporting, so the exit means every resource is released.
      console.reset();
      process.reset();
      on_exit->send_json(Json(code));
      done->store(true);
    });
    std::lock_guard lock(waiters_mutex_);
    waiters_.push_back(Waiter{std::move(waiter), done});
  } catch (const std::system_error& e) {
    // A thread could not start: end the process and whatever did start, leave nothing behind.
    process->kill();
    remove(id);
    console->close();
    if (workers->reader.joinable()) workers->reader.join();
    queue->close();
    if (workers->sender.joinable()) workers->sender.join();
    return std::unexpected(e.code().message());
  }
  return id;
}

void PtyManager::remove(SessionId id) {
  std::unique_ptr<Session> record;
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  record = std::move(it->second);
  sessions_.erase(it);
}

std::expected<void, std::string> PtyManager::write(SessionId id, std::string_view data) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::unexpected(std::string(kTerminalClosed));
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  it->second->output->note_input();
  return it->second->console->write_all(bytes);
}

std::expected<void, std::string> PtyManager::resize(SessionId id, std::uint16_t cols, std::uint16_t rows) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return {};
  return it->second->console->resize(floor_size(cols, rows));
}

void PtyManager::kill(SessionId id) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it != sessions_.end()) it->second->process->kill();
}

void PtyManager::kill_by_owner(std::string_view owner) {
  std::lock_guard lock(mutex_);
  for (auto& [id, session] : sessions_)
    if (session->owner == owner) session->process->kill();
}

void PtyManager::kill_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, session] : sessions_) session->process->kill();
}

std::size_t PtyManager::session_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void PtyManager::join_finished_waiters() {
  std::list<Waiter> finished;
  {
    std::lock_guard lock(waiters_mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), waiters_, it);
      it = next;
    }
  }
  for (auto& w : finished) w.thread.join();
}

}  // namespace orvane::pty
