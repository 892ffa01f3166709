/*
 * Keeps records in a map by target name and lets a test make calls fail or stop midway. One mutex
 * guards the records, the counters and the settings. Write, read and remove first pass through
 * enter, which counts, holds or fails them before any record is touched. To stop a call, use hold,
 * start it on another thread, then wait_until_held and finally release.
 */
#include "credentials/memory_backend.hpp"

namespace orvane::credentials {

// Takes the caller's lock because waiting has to give up the mutex; otherwise release could never
// get in. Calls are counted first, so failed and held ones count too.
std::optional<Failure> MemoryBackend::enter(std::unique_lock<std::mutex>& guard, Call call) {
  ++calls_;
  if (held_ == call) {
    ++waiting_;
    changed_.notify_all();
    changed_.wait(guard, [&] { return held_ != call; });
    --waiting_;
  }
  // Looked at after the wait, so a failure set while a call is held still applies to it. The
  // general failure wins over one for a single kind of call.
  if (failure_) return failure_;
  if (auto it = failures_.find(call); it != failures_.end()) return it->second;
  return std::nullopt;
}

Outcome<void> MemoryBackend::write(const Entry& entry, std::span<const std::uint8_t> blob) {
  std::unique_lock guard(mutex_);
  if (auto failure = enter(guard, Call::Write)) return std::unexpected(*failure);
  records_[entry.target] = Record{entry.user, SecretBytes(blob)};
  return {};
}

Outcome<std::optional<SecretBytes>> MemoryBackend::read(const Entry& entry) {
  std::unique_lock guard(mutex_);
  if (auto failure = enter(guard, Call::Read)) return std::unexpected(*failure);
  auto it = records_.find(entry.target);
  if (it == records_.end()) return std::optional<SecretBytes>();
  return std::optional<SecretBytes>(it->second.blob);
}

Outcome<bool> MemoryBackend::remove(const Entry& entry) {
  std::unique_lock guard(mutex_);
  if (auto failure = enter(guard, Call::Remove)) return std::unexpected(*failure);
  return records_.erase(entry.target) > 0;
}

void MemoryBackend::fail_with(std::optional<Failure> failure) {
  std::lock_guard guard(mutex_);
  failure_ = std::move(failure);
}

void MemoryBackend::fail_on(Call call, std::optional<Failure> failure) {
  std::lock_guard guard(mutex_);
  if (failure)
    failures_.insert_or_assign(call, std::move(*failure));
  else
    failures_.erase(call);
}

void MemoryBackend::hold(Call call) {
  std::lock_guard guard(mutex_);
  held_ = call;
}

void MemoryBackend::wait_until_held() {
  std::unique_lock guard(mutex_);
  // Tests a count and not just the signal, so it also returns if the call was already waiting
  // before this began.
  changed_.wait(guard, [&] { return waiting_ > 0; });
}

void MemoryBackend::release() {
  std::lock_guard guard(mutex_);
  held_.reset();
  changed_.notify_all();
}

std::optional<SecretBytes> MemoryBackend::blob(const std::string& target) const {
  std::lock_guard guard(mutex_);
  auto it = records_.find(target);
  if (it == records_.end()) return std::nullopt;
  return it->second.blob;
}

std::optional<std::string> MemoryBackend::user(const std::string& target) const {
  std::lock_guard guard(mutex_);
  auto it = records_.find(target);
  if (it == records_.end()) return std::nullopt;
  return it->second.user;
}

std::size_t MemoryBackend::size() const {
  std::lock_guard guard(mutex_);
  return records_.size();
}

int MemoryBackend::calls() const {
  std::lock_guard guard(mutex_);
  return calls_;
}

}  // namespace orvane::credentials
