#pragma once
#include <cstdint>
#include <span>

#include "credentials/credential_entry.hpp"
#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

// The platform's secure storage, reduced to the three calls the store makes. Entries are formed
// and limits checked before a backend is called. Implementations are safe to call from any thread.
class Backend {
 public:
  virtual ~Backend() = default;
  // Creates or replaces the entry with exactly these bytes.
  virtual Outcome<void> write(const Entry& entry, std::span<const std::uint8_t> blob) = 0;
  // The stored bytes; NoEntry when there is none.
  virtual Outcome<SecretBytes> read(const Entry& entry) = 0;
  // Removes the entry; NoEntry when there was none.
  virtual Outcome<void> remove(const Entry& entry) = 0;
};

}  // namespace orvane::credentials
