#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "credentials/credential_entry.hpp"
#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

// The platform's secure storage, reduced to the three calls the store makes. Entries are formed
// and limits checked before a backend is called. Implementations are safe to call from any thread.
//
// "There is no such entry" is an answer, never a failure: a failure means the storage could not
// be asked (unreachable, locked, timed out) or refused, and says nothing about what it holds.
class Backend {
 public:
  virtual ~Backend() = default;
  // Creates or replaces the entry with exactly these bytes.
  virtual Outcome<void> write(const Entry& entry, std::span<const std::uint8_t> blob) = 0;
  // The stored bytes; nothing when there is no such entry.
  virtual Outcome<std::optional<SecretBytes>> read(const Entry& entry) = 0;
  // Removes the entry: true when one was removed, false when there was none.
  virtual Outcome<bool> remove(const Entry& entry) = 0;
};

}  // namespace orvane::credentials
