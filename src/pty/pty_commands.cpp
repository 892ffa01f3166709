#include "pty/pty_commands.hpp"

namespace orvane::pty {

using bridge::Args;
using bridge::CallContext;
using bridge::Result;
using bridge::Runs;

void register_pty_commands(bridge::Registry& registry, PtyManager& manager) {
  registry.add("pty_spawn", Runs::Inline, [&manager](const Args& args, const CallContext& ctx) -> Result {
    auto spec = pty_spec_from_json(args.value("spec"));
    if (!spec) args.fail("spec", spec.error());
    auto on_data = args.channel("onData");
    auto on_exit = args.channel("onExit");
    auto id = manager.spawn(*spec, ctx.window_label(), std::move(on_data), std::move(on_exit));
    if (!id) return std::unexpected(id.error());
    return Json(*id);
  });

  registry.add("pty_write", Runs::Inline, [&manager](const Args& args, const CallContext&) -> Result {
    auto id = args.u32("id");
    auto data = args.string("data");
    if (auto written = manager.write(id, data); !written) return std::unexpected(written.error());
    return Json(nullptr);
  });

  registry.add("pty_resize", Runs::Inline, [&manager](const Args& args, const CallContext&) -> Result {
    auto id = args.u32("id");
    auto cols = args.u16("cols");
    auto rows = args.u16("rows");
    if (auto resized = manager.resize(id, cols, rows); !resized) return std::unexpected(resized.error());
    return Json(nullptr);
  });

  // Where the session's program works now (null where the system cannot tell): what a restored
  // window reopens the pane in, for shells that do not report their folder themselves.
  registry.add("pty_folder", Runs::Task, [&manager](const Args& args, const CallContext&) -> Result {
    auto folder = manager.folder(args.u32("id"));
    return folder ? Json(folder->string()) : Json(nullptr);
  });

  // The program the session runs in the foreground when that is not its shell (null when the
  // shell itself is in the foreground): what closing the pane would end.
  registry.add("pty_foreground", Runs::Task, [&manager](const Args& args, const CallContext&) -> Result {
    auto program = manager.foreground_program(args.u32("id"));
    return program ? Json(*program) : Json(nullptr);
  });

  registry.add("pty_kill", Runs::Inline, [&manager](const Args& args, const CallContext&) -> Result {
    manager.kill(args.u32("id"));
    return Json(nullptr);
  });
}

}  // namespace orvane::pty
