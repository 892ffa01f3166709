#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::shell {

// The folder, below `runtime`, that holds one build of the page extension: named after the
// module's content, so that two builds running side by side never load each other's module.
std::filesystem::path page_extension_folder(const std::filesystem::path& runtime, std::string_view module);

// Writes the page extension this executable carries into its folder below `runtime` (private to
// this user, like its parent), unless an identical copy is there already, and returns the folder
// for the web context to load extensions from. When this fails the page still gets every message,
// through the web view.
std::expected<std::filesystem::path, std::string> install_page_extension(const std::filesystem::path& runtime);

}  // namespace orvane::shell
