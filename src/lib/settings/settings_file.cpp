#include "lib/settings/settings_file.hpp"

#include <system_error>

#include "lib/bridge/json_reader.hpp"
#include "lib/files/aside_path.hpp"
#include "lib/files/atomic_write.hpp"
#include "lib/files/read_file.hpp"
#include "lib/text/encoding.hpp"

namespace orvane::settings {

namespace {

// Moves the file to a free "settings.unreadable-<stamp>[-n].json" in its folder.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file) {
  std::filesystem::path copy = files::unreadable_copy_path(file);
  std::error_code ec;
  std::filesystem::rename(file, copy, ec);
  if (ec) return std::nullopt;
  return copy;
}

}  // namespace

std::filesystem::path settings_path(const std::filesystem::path& data_dir) { return data_dir / "settings.json"; }

bool is_readable_document(std::string_view text) {
  if (text.empty()) return true;
  if (!text::is_valid_utf8(text)) return false;
  auto doc = read_json(text);
  return doc && doc->is_object();
}

LoadedSettings load_settings(const std::filesystem::path& data_dir) {
  auto path = settings_path(data_dir);
  // Only a regular file (or a link to one) counts: a folder of that name is nothing to keep.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return NoSettings{};
  auto read = files::read_file(path);
  if (read && *read && is_readable_document(**read)) return SettingsText{std::move(**read)};
  if (auto copy = move_aside(path)) return SettingsKeptAside{std::move(*copy)};
  return NoSettings{};
}

std::expected<void, std::string> save_settings(const std::filesystem::path& data_dir, std::string_view json) {
  return files::write_file_atomic(settings_path(data_dir), json);
}

}  // namespace orvane::settings
