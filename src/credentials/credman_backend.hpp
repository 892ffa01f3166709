#pragma once
#include <memory>

#include "credentials/backend.hpp"

namespace orvane::credentials {

// The Windows Credential Manager: one generic credential per entry, addressed by its target name,
// persisted for the user's roaming profile (CRED_PERSIST_ENTERPRISE), holding exactly the
// record's blob. Every copy of a secret made on the way is zeroed before it is released.
std::unique_ptr<Backend> make_credential_manager_backend();

}  // namespace orvane::credentials
