#pragma once
#include <filesystem>

namespace orvane::files {

// Where an unreadable data file is kept aside: "<stem>.unreadable-<UTC stamp>.json" in its
// folder, with "-2", "-3", ... before ".json" when that name is taken, so no copy ever replaces
// another.
std::filesystem::path unreadable_copy_path(const std::filesystem::path& file);

}  // namespace orvane::files
