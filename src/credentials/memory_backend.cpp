#include "credentials/memory_backend.hpp"

namespace orvane::credentials {

Outcome<void> MemoryBackend::write(const Entry& entry, std::span<const std::uint8_t> blob) {
  std::lock_guard guard(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  records_[entry.target] = Record{entry.user, SecretBytes(blob)};
  return {};
}

Outcome<SecretBytes> MemoryBackend::read(const Entry& entry) {
  std::lock_guard guard(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  auto it = records_.find(entry.target);
  if (it == records_.end()) return std::unexpected(no_entry());
  return it->second.blob;
}

Outcome<void> MemoryBackend::remove(const Entry& entry) {
  std::lock_guard guard(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  if (records_.erase(entry.target) == 0) return std::unexpected(no_entry());
  return {};
}

void MemoryBackend::fail_with(std::optional<Failure> failure) {
  std::lock_guard guard(mutex_);
  failure_ = std::move(failure);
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
