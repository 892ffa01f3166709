#pragma once
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace orvane::credentials {

// One lock per entry, so that calls for the same secret run one after the other (a set that
// is still waiting for the keyring is never overtaken by a later clear) while calls for other
// entries proceed. The set holds only the entries in use: at most one per calling thread.
class EntryLocks {
 public:
  class Held {
   public:
    Held(EntryLocks& locks, std::string target) : locks_(&locks), target_(std::move(target)) {}
    Held(Held&& other) noexcept : locks_(std::exchange(other.locks_, nullptr)), target_(std::move(other.target_)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (locks_) locks_->release(target_);
    }

   private:
    EntryLocks* locks_;
    std::string target_;
  };

  // Waits until no other call holds `target`, then holds it until the result is dropped.
  [[nodiscard]] Held hold(const std::string& target) {
    std::unique_lock guard(mutex_);
    released_.wait(guard, [&] { return !held_.contains(target); });
    held_.insert(target);
    return Held(*this, target);
  }

 private:
  void release(const std::string& target) {
    {
      std::lock_guard guard(mutex_);
      held_.erase(target);
    }
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
};

}  // namespace orvane::credentials
