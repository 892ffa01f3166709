#pragma once
#include "cloud/cloud_sync.hpp"
#include "lib/bridge/registry.hpp"

namespace orvane::cloudsync {

// Registers cloud_snapshot and cloud_cancel_sign_in (inline) and cloud_sign_in, cloud_sign_out,
// cloud_delete_account, cloud_sync_now, cloud_refresh and cloud_resolve (tasks). `sync` outlives the registry.
void register_cloud_commands(bridge::Registry& registry, CloudSync& sync);

}  // namespace orvane::cloudsync
