#pragma once
#include <expected>
#include <functional>
#include <string>

#include "lib/bridge/registry.hpp"
#include "update/updater.hpp"

namespace orvane::update {

// Starts the program again in place of this process (the new version after an install).
using Relaunch = std::function<std::expected<void, std::string>()>;

// The updater on the bridge (docs/updates.md):
//   update_configured  -> whether this build has a feed and a key (inline)
//   update_check       {timeoutMs?} -> null, or {rid, version, body, date} (off the UI thread)
//   update_download    {rid, onEvent} -> null once downloaded and checked; the channel gets
//                      {"event":"Started","contentLength":n|null} and {"event":"Progress","chunkLength":n},
//                      progress gathered to a few messages a second (off the UI thread)
//   update_cancel      {rid} stops a running download (inline)
//   update_install     {rid} puts the downloaded update in the program's place (off the UI thread)
//   update_close       {rid} releases a record that is no longer wanted (inline)
//   update_relaunch    ends this process and starts the program again (inline)
void register_update_commands(bridge::Registry& registry, Updater& updater, Relaunch relaunch);

}  // namespace orvane::update
