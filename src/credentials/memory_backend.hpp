#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "credentials/backend.hpp"

namespace orvane::credentials {

// Entries kept in memory, keyed by target name; for tests. It fails on command: `fail_with`
// makes every later call fail, `fail_on` only calls of one kind, and `hold` makes calls of one
// kind wait (a slow keyring) until `release`.
class MemoryBackend final : public Backend {
 public:
  enum class Call { Write, Read, Remove };

  Outcome<void> write(const Entry& entry, std::span<const std::uint8_t> blob) override;
  Outcome<std::optional<SecretBytes>> read(const Entry& entry) override;
  Outcome<bool> remove(const Entry& entry) override;

  void fail_with(std::optional<Failure> failure);
  void fail_on(Call call, std::optional<Failure> failure);
  // Calls of this kind wait in the backend, before touching the entries, until released.
  void hold(Call call);
  // Waits until a held call has arrived.
  void wait_until_held();
  void release();

  // Test access to the stored record.
  std::optional<SecretBytes> blob(const std::string& target) const;
  std::optional<std::string> user(const std::string& target) const;
  std::size_t size() const;
  int calls() const;

 private:
  struct Record {
    std::string user;
    SecretBytes blob;
  };
  // Counts the call, waits while calls of its kind are held, and returns the injected failure.
  std::optional<Failure> enter(std::unique_lock<std::mutex>& guard, Call call);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Record> records_;
  std::optional<Failure> failure_;
  std::map<Call, Failure> failures_;
  std::optional<Call> held_;
  int waiting_ = 0;
  int calls_ = 0;
};

}  // namespace orvane::credentials
