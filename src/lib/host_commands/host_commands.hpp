#pragma once
#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"
#include "lib/host/shell_facilities.hpp"

namespace orvane {

// Registers settings_load, settings_save, new_window and open_notices (inline) and app_info (task).
// The sink and the facilities must outlive the registry.
void register_host_commands(bridge::Registry& registry, bridge::EventSink& events, ShellFacilities& shell);

}  // namespace orvane
