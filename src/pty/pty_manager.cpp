#include "pty/pty_manager.hpp"

#include <pthread.h>

#include <system_error>

#include "lib/host/folders.hpp"
#include "lib/version.hpp"
#include "pty/chunk_queue.hpp"
#include "pty/input_pump.hpp"
#include "pty/output_pump.hpp"
#include "pty/spawn_rules.hpp"

namespace orvane::pty {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kExitGrace{60};  // lets the console's last output reach the reader
// After kQuitLimit the output queues still in use are abandoned; the threads get this long more.
constexpr std::chrono::milliseconds kQuitRelease{200};

void name_this_thread(SessionId id, std::string_view role) {
  ::pthread_setname_np(::pthread_self(), session_thread_name(id, role).c_str());
}

bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

std::shared_ptr<PtyManager::Session> PtyManager::Table::find(SessionId id) const {
  std::lock_guard lock(mutex);
  auto it = sessions.find(id);
  return it == sessions.end() ? nullptr : it->second;
}

void PtyManager::Table::remove(SessionId id) {
  std::shared_ptr<Session> record;  // dropped after the lock is let go
  std::lock_guard lock(mutex);
  auto it = sessions.find(id);
  if (it == sessions.end()) return;
  record = std::move(it->second);
  sessions.erase(it);
}

void PtyManager::Finished::set() {
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
}

bool PtyManager::Finished::wait_until(Clock::time_point deadline) {
  std::unique_lock lock(mutex);
  return changed.wait_until(lock, deadline, [&] { return done; });
}

bool PtyManager::Finished::is_set() {
  std::lock_guard lock(mutex);
  return done;
}

PtyManager::~PtyManager() {
  hang_up_where(kQuitGrace, [](const Session&) { return true; });
  std::list<Waiter> waiters;
  {
    std::lock_guard lock(waiters_mutex_);
    waiters.swap(waiters_);
  }
  // Every program gets its hang-up and, if it ignores that, its kill within the limit; what can
  // still hold a session is a window that does not take the output. Release those readers, and
  // let go of any thread still held after that: quitting must not hang.
  const auto deadline = Clock::now() + kQuitLimit;
  for (auto& w : waiters) w.finished->wait_until(deadline);
  for (auto& w : waiters)
    if (!w.finished->is_set()) w.output->abandon();
  const auto last = Clock::now() + kQuitRelease;
  for (auto& w : waiters) {
    if (w.finished->wait_until(last))
      w.thread.join();
    else
      w.thread.detach();  // it holds only shared state, never the manager
  }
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
  auto output = std::make_shared<ChunkQueue>();
  auto input = std::make_shared<InputQueue>(console_writer(console));
  const SessionId id = ++next_id_;
  auto table = table_;
  {
    std::lock_guard lock(table->mutex);
    table->sessions.emplace(id, std::make_shared<Session>(std::move(owner), console, process, output, input));
  }

  // The reader, sender and writer are joined by the waiter, or here when the session cannot get
  // going.
  struct Workers {
    std::thread reader;
    std::thread sender;
    std::thread writer;
  };
  auto workers = std::make_shared<Workers>();
  auto finished = std::make_shared<Finished>();
  try {
    workers->reader = std::thread([id, console, output] {
      name_this_thread(id, "read");
      run_reader(*console, *output);
    });
    workers->sender = std::thread([id, output, on_data = std::move(on_data)] {
      name_this_thread(id, "send");
      run_sender(*output, *on_data);
    });
    workers->writer = std::thread([id, console, input] {
      name_this_thread(id, "write");
      run_writer(*console, *input);
    });
    std::thread waiter([table, id, console, process, input, on_exit = std::move(on_exit), finished, workers]() mutable {
      name_this_thread(id, "wait");
      const std::int64_t code = process->wait();
      std::this_thread::sleep_for(kExitGrace);
      table->remove(id);
      // The record may already be gone; the input and output must end either way.
      console->close();
      input->close();
      workers->writer.join();
      workers->reader.join();
      workers->sender.join();
      // Let go of the console before reporting, so the exit means every resource is released.
      console.reset();
      process.reset();
      input.reset();
      on_exit->send_json(Json(code));
      finished->set();
    });
    std::lock_guard lock(waiters_mutex_);
    waiters_.push_back(Waiter{std::move(waiter), finished, output});
  } catch (const std::system_error& e) {
    // A thread could not start: end the process and whatever did start, leave nothing behind.
    process->kill();
    table->remove(id);
    console->close();
    input->close();
    if (workers->writer.joinable()) workers->writer.join();
    if (workers->reader.joinable()) workers->reader.join();
    output->close();
    if (workers->sender.joinable()) workers->sender.join();
    return std::unexpected(e.code().message());
  }
  return id;
}

std::expected<void, std::string> PtyManager::write(SessionId id, std::string_view data) {
  auto session = table_->find(id);
  if (!session) return std::unexpected(std::string(kTerminalClosed));
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  session->output->note_input();
  return session->input->push(bytes, kTerminalClosed);
}

std::expected<void, std::string> PtyManager::resize(SessionId id, std::uint16_t cols, std::uint16_t rows) {
  auto session = table_->find(id);
  if (!session) return {};
  return session->console->resize(floor_size(cols, rows));
}

void PtyManager::kill(SessionId id) {
  if (auto session = table_->find(id)) session->process->hang_up(kHangUpGrace);
}

void PtyManager::kill_by_owner(std::string_view owner) {
  hang_up_where(kHangUpGrace, [owner](const Session& s) { return s.owner == owner; });
}

void PtyManager::kill_all() {
  hang_up_where(kQuitGrace, [](const Session&) { return true; });
}

void PtyManager::hang_up_where(std::chrono::milliseconds grace, const std::function<bool(const Session&)>& which) {
  std::lock_guard lock(table_->mutex);
  for (auto& [id, session] : table_->sessions)
    if (which(*session)) session->process->hang_up(grace);
}

std::size_t PtyManager::session_count() const {
  std::lock_guard lock(table_->mutex);
  return table_->sessions.size();
}

std::optional<std::filesystem::path> PtyManager::folder(SessionId id) const {
  auto session = table_->find(id);
  if (!session) return std::nullopt;
  return session->process->folder();
}

std::optional<std::string> PtyManager::foreground_program(SessionId id) const {
  auto session = table_->find(id);
  if (!session) return std::nullopt;
  return session->console->foreground_program();
}

std::optional<PtyManager::Backlog> PtyManager::backlog(SessionId id) const {
  auto session = table_->find(id);
  if (!session) return std::nullopt;
  return Backlog{session->input->queued_bytes(), session->output->queued_bytes()};
}

void PtyManager::join_finished_waiters() {
  std::list<Waiter> finished;
  {
    std::lock_guard lock(waiters_mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      auto next = std::next(it);
      if (it->finished->is_set()) finished.splice(finished.end(), waiters_, it);
      it = next;
    }
  }
  for (auto& w : finished) w.thread.join();
}

}  // namespace orvane::pty
