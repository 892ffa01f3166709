#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// The hand-over a later start sends: {"args": [strings], "cwd": string}, nothing else.
std::string handover_request(const std::vector<std::string>& args, const std::string& cwd);

// Whether `text` is a hand-over request of exactly that shape (the running instance opens a
// window only for one). Anything else (garbage, other keys, wrong types, deep nesting) is not.
bool is_handover_request(std::string_view text);

struct HandoverLimits {
  std::size_t max_bytes = 8 * 1024;         // a longer request is dropped unanswered
  std::chrono::milliseconds timeout{1000};  // from accept to the client's end of request
  std::size_t max_clients = 8;              // read at once; later ones wait in the backlog
};

// Serves the instance socket on a thread of its own, so that no client can hold up the UI: reads
// every connection of a peer of the same user without blocking the others, within the limits;
// for a well-formed request calls `on_handover` (on that thread) and then acknowledges it. Other
// connections are closed unanswered. Stops and joins on destruction.
class HandoverListener {
 public:
  HandoverListener(UniqueFd listener, std::function<void()> on_handover, HandoverLimits limits = {});
  ~HandoverListener();
  HandoverListener(const HandoverListener&) = delete;
  HandoverListener& operator=(const HandoverListener&) = delete;

 private:
  void serve();
  UniqueFd listener_;
  UniqueFd wake_;  // an eventfd: written once to stop
  std::function<void()> on_handover_;
  HandoverLimits limits_;
  std::thread thread_;
};

}  // namespace orvane::shell
