/*
 * Registers the commands the UI can call for settings, app information, notices and new windows,
 * and maps their outcomes to JSON or an error text. Settings commands run serially and work on the
 * folder data_dir gives at the time of each call. A successful save is then announced through the
 * event sink. Commands that need the shell run inline, and app_info runs as a task.
 */
#include "lib/host_commands/host_commands.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "lib/app_info/app_info.hpp"
#include "lib/host/folders.hpp"
#include "lib/posix/os_error.hpp"
#include "lib/settings/settings_file.hpp"
#include "lib/text/encoding.hpp"

namespace orvane {

namespace {

using bridge::Args;
using bridge::CallContext;
using bridge::Result;
using bridge::Runs;

constexpr const char* kNoticesFile = "ThirdPartyNotices.txt";

std::string error_text(const std::error_code& ec) { return os_error_text(ec); }

Result open_notices(ShellFacilities& shell) {
  auto folder = shell.program_folder();
  if (!folder) return std::unexpected(folder.error());
  auto path = *folder / kNoticesFile;
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  // Tested before ec, because a missing file may come with or without an error code; the fallback
  // makes sure there is one to describe.
  if (status.type() == std::filesystem::file_type::not_found)
    return std::unexpected(error_text(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  if (ec) return std::unexpected(error_text(ec));
  if (std::filesystem::is_directory(status))
    return std::unexpected(error_text(std::make_error_code(std::errc::is_a_directory)));
  // The system handler is asked only once the path is known to exist and not to be a folder, so
  // those two cases get a precise error.
  if (auto opened = shell.open_with_system(path.string()); !opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace

void register_host_commands(bridge::Registry& registry, bridge::EventSink& events, ShellFacilities& shell) {
  // Both touch the disk, so they stay off the UI thread; serial, so that the file is read and
  // replaced in the order the calls arrived and an older save never lands after a newer one.
  registry.add("settings_load", Runs::Serial, [](const Args&, const CallContext&) -> Result {
    // Stored text is answered as one JSON string, not as a parsed document, so its exact bytes
    // survive. A file moved aside is answered as an object, which the caller can tell from a
    // string. Its path goes through utf8_lossy because a POSIX file name may hold bytes that are
    // not UTF-8, which JSON text cannot carry.
    return std::visit(
        [](auto&& found) -> Json {
          using T = std::decay_t<decltype(found)>;
          if constexpr (std::is_same_v<T, settings::SettingsText>)
            return Json(found.text);
          else if constexpr (std::is_same_v<T, settings::SettingsKeptAside>)
            return Json{{"keptAside", text::utf8_lossy(found.copy.string())}};
          else
            return Json(nullptr);
        },
        settings::load_settings(data_dir()));
  });

  registry.add("settings_save", Runs::Serial, [&events](const Args& args, const CallContext& ctx) -> Result {
    std::string json = args.string("json");
    // A failed save returns here, before the event, so other windows never hear of settings that
    // were not written.
    if (auto saved = settings::save_settings(data_dir(), json); !saved) return std::unexpected(saved.error());
    try {
      events.emit("settings-changed", Json{{"from", ctx.window_label()}, {"json", json}});
    } catch (...) {
      // Delivery problems never fail a save that happened.
    }
    return Json(nullptr);
  });

  registry.add("app_info", Runs::Task, [](const Args&, const CallContext&) -> Result {
    return app_info::to_json(app_info::collect_app_info());
  });

  // Shell methods must be called on the UI thread, so this command and new_window run inline and
  // not as a task.
  registry.add("open_notices", Runs::Inline,
               [&shell](const Args&, const CallContext&) -> Result { return open_notices(shell); });

  registry.add("new_window", Runs::Inline, [&shell](const Args&, const CallContext&) -> Result {
    if (auto opened = shell.new_window(); !opened) return std::unexpected(opened.error());
    return Json(nullptr);
  });
}

}  // namespace orvane
