#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "credentials/backend.hpp"

namespace orvane::credentials {

// Entries kept in memory, keyed by target name; for tests. `fail_with` makes every later call
// fail with the given failure until cleared.
class MemoryBackend final : public Backend {
 public:
  Outcome<void> write(const Entry& entry, std::span<const std::uint8_t> blob) override;
  Outcome<SecretBytes> read(const Entry& entry) override;
  Outcome<void> remove(const Entry& entry) override;

  void fail_with(std::optional<Failure> failure);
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
  mutable std::mutex mutex_;
  std::map<std::string, Record> records_;
  std::optional<Failure> failure_;
  int calls_ = 0;
};

}  // namespace orvane::credentials
