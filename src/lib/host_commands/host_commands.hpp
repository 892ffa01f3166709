#pragma once
#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"
#include "lib/host/shell_facilities.hpp"

namespace orvane {

// Registers settings_load and settings_save (serial), new_window and open_notices (inline) and
// app_info (task). settings_load answers the stored text, null when there is none, or
// {"keptAside": path} when an unreadable file was moved to `path` (the UI tells the user).
// The sink and the facilities must outlive the registry.
void register_host_commands(bridge::Registry& registry, bridge::EventSink& events, ShellFacilities& shell);

}  // namespace orvane
