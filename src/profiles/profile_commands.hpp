#pragma once
#include "lib/bridge/registry.hpp"

namespace orvane {

// Registers list_profiles (a task command: detection runs afresh on every call).
void register_profile_commands(bridge::Registry& registry);

}  // namespace orvane
