#pragma once
// How a sentence names the machine the program runs on: "this PC" on Windows, "this computer"
// on the other desktops.
#include <string>
#include <string_view>

namespace orvane::host {

#ifdef _WIN32
inline constexpr std::string_view kThisDevice = "this PC";
inline constexpr std::string_view kThisDeviceStart = "This PC";  // at the start of a sentence
#else
inline constexpr std::string_view kThisDevice = "this computer";
inline constexpr std::string_view kThisDeviceStart = "This computer";  // at the start of a sentence
#endif

// `before`, the device word and `after` as one text.
inline std::string with_this_device(std::string_view before, std::string_view after, bool start = false) {
  std::string text(before);
  text += start ? kThisDeviceStart : kThisDevice;
  text += after;
  return text;
}

}  // namespace orvane::host
