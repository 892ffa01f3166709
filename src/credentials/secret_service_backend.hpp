#pragma once
#include <chrono>
#include <memory>

#include "credentials/backend.hpp"

namespace orvane::credentials {

// The desktop Secret Service (through libsecret). Items carry the attributes `service` and
// `account`, are labelled with the target name, and hold exactly the bytes of the record's blob.
// Every call waits at most `timeout`; a daemon that does not answer in time counts as storage
// that cannot be reached.
std::unique_ptr<Backend> make_secret_service_backend(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace orvane::credentials
