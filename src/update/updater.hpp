#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/minisign.hpp"
#include "update/update_client.hpp"
#include "update/update_feed.hpp"

namespace orvane::update {

// How this program updates itself: the feed, the signer's key, what is running and where.
struct UpdaterConfig {
  std::string base_url;    // the feed; empty: updates aren't set up in this build
  std::string public_key;  // the signer's key, in any form parse_minisign_key reads
  std::string running_version;
  std::string arch;               // e.g. "x86_64"
  std::filesystem::path program;  // the executable an install replaces
  bool installs_allowed = true;   // false: the package manager owns the program
};

// The updates a check found, kept under a number until they are installed or released. Each
// record may be downloaded once at a time; a download lands next to the program and is removed
// when the record is released. All methods may be called from any thread.
class Updater {
 public:
  // At most this many records are kept; a check beyond it releases the oldest idle one.
  static constexpr std::size_t kMaxRecords = 4;
  static constexpr std::chrono::milliseconds kMaxCheckTime{30000};

  // Also removes what an earlier install had to leave beside the program (remove_replaced_programs).
  explicit Updater(UpdaterConfig config);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Whether a feed and a readable key are built in (or given by the environment).
  bool configured() const;

  struct Found {
    std::uint32_t id;
    UpdateOffer offer;
  };
  // Asks the feed, for at most `limit` (capped at kMaxCheckTime): nothing when this is the newest.
  std::expected<std::optional<Found>, std::string> check(std::chrono::milliseconds limit);

  // Downloads and checks record `id`; `events` report the announced length and each chunk.
  std::expected<void, std::string> download(std::uint32_t id, const DownloadEvents& events);
  // Stops a running download of record `id` (nothing when there is none).
  void cancel(std::uint32_t id);
  // Puts the downloaded update of record `id` in the program's place; the record is spent.
  std::expected<void, std::string> install(std::uint32_t id);
  // Releases record `id`: a running download stops and a downloaded file is removed.
  void close(std::uint32_t id);

 private:
  struct Record {
    UpdateOffer offer;
    std::optional<std::filesystem::path> downloaded;
    bool busy = false;  // a download or an install runs
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  };
  void forget(std::map<std::uint32_t, Record>::iterator it);  // with mutex_ held

  UpdaterConfig config_;
  std::optional<MinisignKey> key_;
  std::string key_error_;
  std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, Record> records_;
};

}  // namespace orvane::update
