#pragma once
#include "lib/bridge/registry.hpp"
#include "pty/pty_manager.hpp"

namespace orvane::pty {

// Registers pty_spawn, pty_write, pty_resize and pty_kill as inline commands on `manager`,
// which must outlive the registry's use.
void register_pty_commands(bridge::Registry& registry, PtyManager& manager);

}  // namespace orvane::pty
