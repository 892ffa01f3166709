#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/posix/unique_fd.hpp"

namespace orvane::shell {

// One application process per user session. The first process listens on a Unix socket in a
// private per-user folder; a later start connects, hands over its request and exits.
// Works without any message bus.

// $XDG_RUNTIME_DIR/orvane/instance.sock, else <tmp>/orvane-<uid>/instance.sock.
std::filesystem::path instance_socket_path();

struct InstanceClaim {
  bool primary = false;  // true: this process is the running instance and `listener` accepts hand-overs
  UniqueFd listener;
};

// Either becomes the primary instance or hands `request` to the running one (waiting for its
// acknowledgement). Fails when neither is possible (e.g. the folder is not private).
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket_path,
                                                         const std::string& request,
                                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Accepts one pending hand-over on the listener: reads the request of a peer of the same user and
// acknowledges it. nullopt when there was nothing to accept or the peer was refused.
std::optional<std::string> accept_handover(int listener, std::chrono::milliseconds timeout = std::chrono::seconds(2));

}  // namespace orvane::shell
