#include "lib/host_commands/host_commands.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "lib/app_info/app_info.hpp"
#include "lib/host/folders.hpp"
#include "lib/host_commands/monospace_fonts.hpp"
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
constexpr std::size_t kMaxOpenPath = 4096;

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

// A path of a sensible length without a NUL, which would cut it short for the system.
bool usable_path(const std::string& text) {
  return !text.empty() && text.size() <= kMaxOpenPath && text.find('\0') == std::string::npos;
}

// Files the system would run rather than show when opened with their default application.
constexpr std::array<std::string_view, 15> kProgramExtensions = {".desktop", ".appimage", ".run", ".sh",  ".jar",
                                                                 ".exe",     ".msi",      ".bat", ".cmd", ".com",
                                                                 ".ps1",     ".vbs",      ".lnk", ".scr", ".pif"};

bool is_program(const std::filesystem::path& path, const std::filesystem::file_status& status) {
  using std::filesystem::perms;
  if (!std::filesystem::is_regular_file(status)) return false;
  if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none) return true;
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kProgramExtensions.begin(), kProgramExtensions.end(), extension) != kProgramExtensions.end();
}

std::expected<std::string, std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "the path cannot be written as an address";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

// Opens a local file or folder with the system's default application. A program is never run:
// its folder is opened instead. Answers "file" or "folder", whichever was opened.
Result open_path(ShellFacilities& shell, const std::string& text) {
  if (!usable_path(text)) return std::unexpected("not a usable path");
  std::filesystem::path path(text);
  if (!path.is_absolute()) return std::unexpected("the path is not absolute");
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    return std::unexpected(error_text(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  if (ec) return std::unexpected(error_text(ec));
  bool program = is_program(path, status);
  auto uri = file_uri(program ? path.parent_path().string() : text);
  if (!uri) return std::unexpected(uri.error());
  if (auto opened = shell.open_with_system(*uri); !opened) return std::unexpected(opened.error());
  return Json(program ? "folder" : "file");
}

}  // namespace

void register_host_commands(bridge::Registry& registry, bridge::EventSink& events, ShellFacilities& shell) {
  // Both touch the disk, so they stay off the UI thread; serial, so that the file is read and
  // replaced in the order the calls arrived and an older save never lands after a newer one.
  registry.add("settings_load", Runs::Serial, [](const Args&, const CallContext&) -> Result {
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

  // Reads the font configuration, which can take a while on a machine with many fonts.
  registry.add("fonts_monospace", Runs::Task, [](const Args&, const CallContext&) -> Result {
    Json names = Json::array();
    for (auto& name : fonts::monospace_families()) names.push_back(std::move(name));
    return names;
  });

  registry.add("open_notices", Runs::Inline,
               [&shell](const Args&, const CallContext&) -> Result { return open_notices(shell); });

  registry.add("open_path", Runs::Inline, [&shell](const Args& args, const CallContext&) -> Result {
    return open_path(shell, args.string("path"));
  });

  registry.add("new_window", Runs::Inline, [&shell](const Args& args, const CallContext& ctx) -> Result {
    auto cwd = args.optional_string("cwd");
    if (cwd && !usable_path(*cwd)) return std::unexpected("not a usable folder");
    if (auto opened = shell.new_window(cwd, ctx.window_label()); !opened) return std::unexpected(opened.error());
    return Json(nullptr);
  });
}

}  // namespace orvane
