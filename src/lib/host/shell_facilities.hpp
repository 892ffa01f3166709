#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// What host commands may ask of the windowing shell. Implemented by the web-view shell layer;
// tests use fakes. Methods are called on the UI thread.
class ShellFacilities {
 public:
  virtual ~ShellFacilities() = default;
  // Opens another UI window ("orvane-N"), whose first shell starts in `cwd` when one is given, placed
  // from the window labelled `opener` (empty or unknown: the focused one); the error is the shell's
  // text.
  virtual std::expected<void, std::string> new_window(const std::optional<std::string>& cwd,
                                                      const std::string& opener) = 0;
  // Opens a file or URL with the system's default handler.
  virtual std::expected<void, std::string> open_with_system(const std::string& uri_or_path) = 0;
  // The folder holding the running executable.
  virtual std::expected<std::filesystem::path, std::string> program_folder() = 0;
};

}  // namespace orvane
