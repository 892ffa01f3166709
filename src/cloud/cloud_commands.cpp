/*
 * Puts CloudSync on the bridge: each command passes its arguments to one method and returns that
 * method's answer. Quick calls run inline, while those that may wait for the network or the
 * browser run as tasks.
 */
#include "cloud/cloud_commands.hpp"

namespace orvane::cloudsync {

using bridge::Args;
using bridge::CallContext;
using bridge::Result;
using bridge::Runs;

void register_cloud_commands(bridge::Registry& registry, CloudSync& sync) {
  registry.add("cloud_snapshot", Runs::Inline,
               [&sync](const Args&, const CallContext&) -> Result { return sync.snapshot(); });
  // Inline, so it need not queue behind the cloud_sign_in task it is meant to stop.
  registry.add("cloud_cancel_sign_in", Runs::Inline, [&sync](const Args&, const CallContext&) -> Result {
    sync.cancel_sign_in();
    return Json(nullptr);
  });
  // A failed sign-in is still a successful call: its error is in the snapshot. Only
  // cloud_delete_account, among the account commands, can return the method's failure as the
  // command's own.
  registry.add("cloud_sign_in", Runs::Task, [&sync](const Args& args, const CallContext&) -> Result {
    return sync.sign_in(args.string("provider"));
  });
  registry.add("cloud_sign_out", Runs::Task,
               [&sync](const Args&, const CallContext&) -> Result { return sync.sign_out(); });
  registry.add("cloud_delete_account", Runs::Task,
               [&sync](const Args&, const CallContext&) -> Result { return sync.delete_account(); });
  registry.add("cloud_sync_now", Runs::Task,
               [&sync](const Args&, const CallContext&) -> Result { return sync.sync_now(); });
  registry.add("cloud_refresh", Runs::Task,
               [&sync](const Args&, const CallContext&) -> Result { return sync.refresh(); });
  registry.add("cloud_resolve", Runs::Task,
               [&sync](const Args& args, const CallContext&) -> Result { return sync.resolve(args.string("keep")); });
}

}  // namespace orvane::cloudsync
