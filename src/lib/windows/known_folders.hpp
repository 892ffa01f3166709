#pragma once
#include <optional>
#include <string>

namespace orvane::windows {

// The user's roaming application-data folder (FOLDERID_RoamingAppData); nothing when the system
// cannot name it.
std::optional<std::string> roaming_app_data_folder();

}  // namespace orvane::windows
