/*
 * Carries an update from a feed check through its download to the swap of the program, with a
 * numbered record linking the steps. The mutex guards the table of records and isn't held while
 * the feed is asked, a file is fetched or the program is replaced. Each step therefore copies what
 * it needs out of the record first, and a download looks its record up again afterwards.
 */
#include "update/updater.hpp"

#include <system_error>

#include "update/program_swap.hpp"

namespace orvane::update {
namespace {

const std::string kNotSetUp = "Updates aren't set up in this build.";
const std::string kUnknown = "That update is no longer known; check for updates again.";

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
  // Where the system made an earlier install move the program it replaced aside, it goes now.
  if (!config_.program.empty()) remove_replaced_programs(config_.program);
  // Without a feed the key isn't read and key_error_ stays empty, which is why check tests
  // base_url before key_.
  if (config_.base_url.empty()) return;
  auto key = parse_minisign_key(config_.public_key);
  if (key)
    key_ = *key;
  else
    key_error_ = "The update key of this build can't be read: " + key.error();
}

Updater::~Updater() {
  std::lock_guard lock(mutex_);
  for (auto& [id, record] : records_) {
    record.cancelled->store(true);
    if (record.downloaded) remove_quietly(*record.downloaded);
  }
}

bool Updater::configured() const { return !config_.base_url.empty() && key_.has_value(); }

std::expected<std::optional<Updater::Found>, std::string> Updater::check(std::chrono::milliseconds limit) {
  if (config_.base_url.empty()) return std::unexpected(kNotSetUp);
  if (!key_) return std::unexpected(key_error_);
  auto url = update_check_url(config_.base_url, config_.running_version, config_.arch);
  // A limit of 0 ms becomes 1 ms and one of 60000 ms becomes 30000 ms.
  auto offer =
      check_for_update(url, config_.running_version, std::clamp(limit, std::chrono::milliseconds(1), kMaxCheckTime));
  if (!offer) return std::unexpected(offer.error());
  if (!offer->has_value()) return std::optional<Found>();

  std::lock_guard lock(mutex_);
  // Keep the table bounded: the oldest idle records go first.
  for (auto it = records_.begin(); records_.size() >= kMaxRecords && it != records_.end();) {
    // Taken before forget, whose erase invalidates `it`. Ids rise, so map order is age: with
    // records 1 to 4 and 1 busy, record 2 goes, along with its downloaded file.
    auto next = std::next(it);
    if (!it->second.busy) forget(it);
    it = next;
  }
  if (records_.size() >= kMaxRecords)
    return std::unexpected(std::string("Too many updates are being downloaded at once."));
  std::uint32_t id = next_id_++;
  records_[id].offer = **offer;
  return std::optional<Found>(Found{id, std::move(**offer)});
}

std::expected<void, std::string> Updater::download(std::uint32_t id, const DownloadEvents& events) {
  UpdateOffer offer;
  std::shared_ptr<std::atomic<bool>> cancelled;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::unexpected(kUnknown);
    if (it->second.busy) return std::unexpected(std::string("The update is already being downloaded."));
    // A repeated call succeeds at once and keeps the file already there.
    if (it->second.downloaded) return {};
    it->second.busy = true;
    // Clears the mark of an earlier cancel, which would otherwise stop this new attempt.
    it->second.cancelled->store(false);
    offer = it->second.offer;
    // Sharing the flag keeps it alive for the running download even when close erases the record
    // meanwhile.
    cancelled = it->second.cancelled;
  }
  DownloadEvents watched = events;
  watched.cancelled = [&events, cancelled] { return cancelled->load() || (events.cancelled && events.cancelled()); };
  auto file = download_update(offer, *key_, config_.program.parent_path(), watched);

  std::lock_guard lock(mutex_);
  auto it = records_.find(id);
  if (it == records_.end()) {  // released while it downloaded
    if (file) remove_quietly(*file);
    return std::unexpected(std::string("The download was stopped."));
  }
  // A failed or cancelled download leaves the record idle, so the same id can be tried again.
  it->second.busy = false;
  if (!file) return std::unexpected(file.error());
  it->second.downloaded = *file;
  return {};
}

void Updater::cancel(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  if (auto it = records_.find(id); it != records_.end()) it->second.cancelled->store(true);
}

std::expected<void, std::string> Updater::install(std::uint32_t id) {
  std::filesystem::path file;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::unexpected(kUnknown);
    if (!config_.installs_allowed)
      return std::unexpected(std::string("This copy of Orvane belongs to the package manager; update it there."));
    if (it->second.busy || !it->second.downloaded)
      return std::unexpected(std::string("The update hasn't been downloaded yet."));
    file = *it->second.downloaded;
    // Erased before the lock is released, so a second install or a close can't reach the file
    // while it is being put in place. A failed install spends the id too, and its file is removed
    // below.
    records_.erase(it);
  }
  auto installed = install_update(file, config_.program);
  if (!installed) remove_quietly(file);
  return installed;
}

void Updater::close(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  if (auto it = records_.find(id); it != records_.end()) forget(it);
}

// Setting the flag before the erase is what tells a running download to stop; that download then
// finds no record and removes its own file.
void Updater::forget(std::map<std::uint32_t, Record>::iterator it) {
  it->second.cancelled->store(true);
  if (it->second.downloaded) remove_quietly(*it->second.downloaded);
  records_.erase(it);
}

}  // namespace orvane::update
