#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::settings {

// settings.json in the given data directory.
std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// What reading the settings file found.
struct NoSettings {};  // no file (or something that is not a file, such as a folder)
struct SettingsText {  // the stored text exactly as saved
  std::string text;
};
struct SettingsKeptAside {  // a file that could not be read as the document, moved to `copy`
  std::filesystem::path copy;
};
using LoadedSettings = std::variant<NoSettings, SettingsText, SettingsKeptAside>;

// Whether `text` can be the settings document: empty (a fresh file), or a JSON object in valid
// UTF-8 within the nesting limit. The host does not look further: the UI owns the schema.
bool is_readable_document(std::string_view text);

// Reads settings.json. A file that cannot be read, is not valid UTF-8 or does not hold a JSON
// object is renamed to "settings.unreadable-<UTC time>.json" next to it, so that the next save
// cannot overwrite what the user had; should that rename fail, the file stays and reads as none.
LoadedSettings load_settings(const std::filesystem::path& data_dir);

// Replaces the stored text atomically (the data directory is created when missing).
std::expected<void, std::string> save_settings(const std::filesystem::path& data_dir, std::string_view json);

}  // namespace orvane::settings
