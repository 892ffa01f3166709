#pragma once
#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"
#include "lib/host/shell_facilities.hpp"

namespace orvane {

// Registers settings_load and settings_save (serial), new_window, open_notices and open_path
// (inline) and app_info (task). new_window takes an optional `cwd`, the folder its first shell
// starts in. open_path takes an absolute `path` that exists and opens it with
// the system's default application; for a program it opens the program's folder instead. settings_load answers the
// stored text, null when there is none, or
// {"keptAside": path} when an unreadable file was moved to `path` (the UI tells the user).
// The sink and the facilities must outlive the registry.
void register_host_commands(bridge::Registry& registry, bridge::EventSink& events, ShellFacilities& shell);

}  // namespace orvane
