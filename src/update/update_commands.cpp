/*
 * Puts the updater behind named bridge commands: a handler reads its arguments, calls one Updater
 * method or the relaunch function, and turns the outcome into JSON or an error text. The rid that
 * update_check returns ties the later commands to the same record. Network and file work is
 * registered as Runs::Task, short calls as Runs::Inline. The handlers hold a reference to the
 * updater, so it must outlive their use.
 */
#include "update/update_commands.hpp"

#include <chrono>

#include "update/download_progress.hpp"

namespace orvane::update {
namespace {

using bridge::Args;
using bridge::CallContext;
using bridge::Result;
using bridge::Runs;

// A missing and a null timeoutMs both give Updater::kMaxCheckTime; a number is taken as
// milliseconds.
std::chrono::milliseconds check_limit(const Args& args) {
  if (!args.raw().contains("timeoutMs") || args.raw()["timeoutMs"].is_null()) return Updater::kMaxCheckTime;
  return std::chrono::milliseconds(args.u32("timeoutMs"));
}

Json found_json(const Updater::Found& found) {
  return Json{{"rid", found.id},
              {"version", found.offer.version},
              {"body", found.offer.notes},
              {"date", found.offer.date ? Json(*found.offer.date) : Json(nullptr)}};
}

}  // namespace

void register_update_commands(bridge::Registry& registry, Updater& updater, Relaunch relaunch) {
  registry.add("update_configured", Runs::Inline,
               [&updater](const Args&, const CallContext&) -> Result { return Json(updater.configured()); });
  registry.add("update_check", Runs::Task, [&updater](const Args& args, const CallContext&) -> Result {
    auto found = updater.check(check_limit(args));
    if (!found) return std::unexpected(found.error());
    // Two layers: an error has returned above, and an empty success means there is no update,
    // which the page sees as null.
    if (!found->has_value()) return Json(nullptr);
    return found_json(**found);
  });
  registry.add("update_download", Runs::Task, [&updater](const Args& args, const CallContext&) -> Result {
    std::uint32_t id = args.u32("rid");
    bridge::ChannelPtr channel = args.channel("onEvent");
    ProgressCoalescer progress;
    // Once a send fails this stays true: nothing more is sent, and the cancelled function below
    // ends the transfer when it is next asked.
    bool page_gone = false;
    auto send = [&](const Json& message) {
      if (!page_gone && !channel->send_json(message)) page_gone = true;
    };
    DownloadEvents events{[&](std::optional<std::uint64_t> total) {
                            send(Json{{"event", "Started"}, {"contentLength", total ? Json(*total) : Json(nullptr)}});
                          },
                          [&](std::uint64_t chunk) {
                            if (auto bytes = progress.add(chunk, ProgressCoalescer::Clock::now()))
                              send(Json{{"event", "Progress"}, {"chunkLength", *bytes}});
                          },
                          // A window that went away wants no download.
                          [&page_gone] { return page_gone; }};
    auto done = updater.download(id, events);
    // Sends what was gathered but not yet reported, before the result and on failure too, so the
    // chunk lengths add up to the bytes received.
    if (auto rest = progress.flush()) send(Json{{"event", "Progress"}, {"chunkLength", *rest}});
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
  });
  registry.add("update_cancel", Runs::Inline, [&updater](const Args& args, const CallContext&) -> Result {
    updater.cancel(args.u32("rid"));
    return Json(nullptr);
  });
  registry.add("update_install", Runs::Task, [&updater](const Args& args, const CallContext&) -> Result {
    auto installed = updater.install(args.u32("rid"));
    if (!installed) return std::unexpected(installed.error());
    return Json(nullptr);
  });
  registry.add("update_close", Runs::Inline, [&updater](const Args& args, const CallContext&) -> Result {
    updater.close(args.u32("rid"));
    return Json(nullptr);
  });
  registry.add(
      "update_relaunch", Runs::Inline, [relaunch = std::move(relaunch)](const Args&, const CallContext&) -> Result {
        // An empty relaunch function gives an error here instead of throwing
        // std::bad_function_call.
        auto started = relaunch ? relaunch() : std::unexpected(std::string("Orvane can't restart itself here."));
        if (!started) return std::unexpected(started.error());
        return Json(nullptr);
      });
}

}  // namespace orvane::update
