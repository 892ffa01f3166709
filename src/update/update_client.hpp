#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/minisign.hpp"
#include "update/update_feed.hpp"

namespace orvane::update {

// Asks the update service (the check address of update_check_url) whether a newer version
// exists: an offer, nothing when the service answers "204 No Content", or the reason it failed.
// Redirects are followed only to addresses is_allowed_update_url accepts, at most five times.
std::expected<std::optional<UpdateOffer>, std::string> check_for_update(std::string_view check_url,
                                                                        std::string_view running,
                                                                        std::chrono::milliseconds limit);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> total)> started;  // once, with the announced length
  std::function<void(std::uint64_t chunk)> progress;                // after each piece
  std::function<bool()> cancelled;                                  // asked often; true ends the download
};

// Downloads an offer into a new private file in `folder` (the installed program's folder, so that
// the install is one rename) and checks it: exactly the announced size, and a minisign signature
// by `key`. Gives the file's path; on any failure the file is gone and the text says why.
std::expected<std::filesystem::path, std::string> download_update(const UpdateOffer& offer, const MinisignKey& key,
                                                                  const std::filesystem::path& folder,
                                                                  const DownloadEvents& events);

// Puts a checked download in the program's place in one step (rename within the folder), with the
// program's permissions: whatever happens, the path holds either the old or the new program.
std::expected<void, std::string> install_update(const std::filesystem::path& downloaded,
                                                const std::filesystem::path& program);

}  // namespace orvane::update
