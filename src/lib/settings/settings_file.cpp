#include "lib/settings/settings_file.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "lib/files/atomic_write.hpp"
#include "lib/text/encoding.hpp"

namespace orvane::settings {

namespace {

std::optional<std::string> read_all(const std::filesystem::path& path) {
  // Only a regular file counts: a folder of that name would otherwise read as empty text.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::filesystem::path settings_path(const std::filesystem::path& data_dir) { return data_dir / "settings.json"; }

std::optional<std::string> load_settings(const std::filesystem::path& data_dir) {
  auto text = read_all(settings_path(data_dir));
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::expected<void, std::string> save_settings(const std::filesystem::path& data_dir, std::string_view json) {
  return files::write_file_atomic(settings_path(data_dir), json);
}

}  // namespace orvane::settings
