/*
 * Holds the vault in memory and keeps it in step with the connections file and the key remembered
 * in the keyring. ensure_loaded reads the file on first use and settles the mode; a sealed file
 * goes on to open_encrypted, which tries the remembered key. Edits build their new state aside,
 * hand it to persist, and take it into the members once replace_file has succeeded. Connections
 * are sealed with a random data key, which is itself sealed with a key derived from the
 * passphrase, so a new passphrase doesn't need a new data key.
 */
#include "vault/vault_state.hpp"

#include <algorithm>

#include "credentials/credential_store.hpp"
#include "lib/files/aside_path.hpp"
#include "lib/files/atomic_write.hpp"
#include "lib/files/read_file.hpp"
#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"
#include "vault/strict_json.hpp"
#include "vault/vault_crypto.hpp"

namespace orvane::vault {

using credentials::SecretBytes;

std::string_view mode_text(VaultMode mode) {
  switch (mode) {
    case VaultMode::Locked: return "locked";
    case VaultMode::Unlocked: return "unlocked";
    case VaultMode::Open: break;
  }
  return "open";
}

namespace {

std::string new_uuid() {
  SecretBytes b = random_bytes(16);
  std::uint8_t* u = b.data();
  // Keeps the low four bits and sets the high four to 4: 0xFF becomes 0x4F.
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x40);  // version 4
  // Sets the top two bits to 10: 0xFF becomes 0xBF, so this byte's first digit is 8, 9, A or B.
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[u[i] >> 4];
    out += digits[u[i] & 0x0F];
  }
  return out;
}

// A view into the buffer, not a copy: it must not outlive `bytes`.
std::string_view as_text(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Opens `ciphertext` with `key` and reads the connections it holds.
std::optional<std::vector<Connection>> open_connections(const SecretBytes& key, const Envelope& envelope) {
  // A key that doesn't fit and a list that doesn't parse both end as nullopt, because callers only
  // ask whether this key opens the file. unlock needs to tell them apart and does the steps
  // itself.
  auto plain = open(key.span(), envelope.ciphertext);
  if (!plain) return std::nullopt;
  auto list = parse_connections_text(as_text(*plain));
  if (!list) return std::nullopt;
  return std::move(*list);
}

// What the user is told when a keyring step fails after the file was written: what changed,
// what the keyring couldn't do and why, and what that means.
std::string after_write(std::string_view what_changed, std::string_view keyring_step,
                        const credentials::Failure& failure, std::string_view meaning = "") {
  // With lock's arguments this reads: The vault is locked, but your keyring couldn't forget its
  // key (reason): the next start may open it without the passphrase.
  return std::string(what_changed) + ", but " + std::string(credentials::kStorageName) + " couldn't " +
         std::string(keyring_step) + " (" + failure.text + ")" + std::string(meaning) + ".";
}

std::string locked_without_keyring(const credentials::Failure& failure) {
  return "The vault stays locked because " + std::string(credentials::kStorageName) +
         " couldn't be asked for its key (" + failure.text + "). Unlock it with the passphrase.";
}

}  // namespace

FileWriter atomic_file_writer() {
  return [](const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return files::write_file_atomic(path, bytes);
  };
}

std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& file) {
  auto content = files::read_file(file);
  // A failed read stops here, while a missing file counts as empty content and gives an empty
  // copy.
  if (!content) return std::unexpected(content.error());
  std::filesystem::path copy = files::unreadable_copy_path(file);
  auto written = files::write_file_atomic(copy, content->value_or(std::string()));
  if (!written) return std::unexpected(written.error());
  return copy;
}

VaultState::VaultState(credentials::VaultKeyStore& keys, std::function<std::filesystem::path()> path, FileWriter writer)
    : keys_(keys), path_(std::move(path)), writer_(std::move(writer)) {}

void VaultState::ensure_loaded() {
  if (loaded_) return;
  loaded_ = true;
  auto content = files::read_file(path_());
  if (!content) {
    // The mode stays Open with an empty list, so saving still works; the flag makes replace_file
    // copy the old content aside first.
    error_ = std::string(kReadErrorPrefix) + content.error();
    keep_aside_before_write_ = true;
    return;
  }
  if (!content->has_value()) return;
  auto file = parse_vault_file(**content);
  if (!file) {
    error_ = std::string(kReadErrorPrefix) + file.error();
    keep_aside_before_write_ = true;
    return;
  }
  if (file->encryption == kMethodNone) {
    connections_ = file->connections.value_or(std::vector<Connection>{});
    mode_ = VaultMode::Open;
  } else if (file->encryption == kMethodPassphrase && file->encrypted) {
    open_encrypted(std::move(*file->encrypted));
  } else {
    // Also reached when the passphrase method is named but `encrypted` is missing. Locked without
    // an envelope, the vault refuses edits and unlock has nothing to open; only apply_replacement
    // still writes the file.
    error_ = std::string(kUnsupportedMethod);
    mode_ = VaultMode::Locked;
    connections_.clear();
    envelope_.reset();
    keep_aside_before_write_ = true;
  }
}

void VaultState::open_encrypted(Envelope envelope) {
  auto remembered = keys_.recall();
  if (remembered && *remembered) {
    // The remembered key is tried on the file before it is trusted, since it may be stale.
    if (auto list = open_connections(**remembered, envelope)) {
      connections_ = std::move(*list);
      key_ = std::move(**remembered);
      envelope_ = std::move(envelope);
      mode_ = VaultMode::Unlocked;
      return;
    }
  }
  // The envelope is kept while locked: unlock needs its salt, iterations and wrapped key.
  envelope_ = std::move(envelope);
  key_.reset();
  connections_.clear();
  mode_ = VaultMode::Locked;
  if (!remembered) {
    // The keyring could not be asked (not running yet, locked, too slow): the key may well be
    // there, so it is kept for the next start.
    error_ = locked_without_keyring(remembered.error());
    return;
  }
  // Nothing usable is remembered: a stale key is forgotten. Should that fail, the next start
  // finds the same stale key and tries again; the vault is locked either way.
  (void)keys_.forget();
}

Json VaultState::snapshot() {
  ensure_loaded();
  Json list = Json::array();
  if (mode_ != VaultMode::Locked)
    for (const auto& c : connections_) list.push_back(to_json(c));
  Json snap = Json::object();
  snap["state"] = mode_text(mode_);
  snap["encrypted"] = envelope_.has_value();
  snap["connections"] = std::move(list);
  snap["error"] = error_ ? Json(*error_) : Json(nullptr);
  return snap;
}

std::expected<void, std::string> VaultState::replace_file(std::span<const std::uint8_t> bytes) {
  auto path = path_();
  if (keep_aside_before_write_) {
    // The file could not be read in this process: keep its content before replacing it.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      auto kept = keep_aside(path);
      // If the copy can't be made, the file is not replaced.
      if (!kept) return std::unexpected(kept.error() + " (while keeping the unreadable file aside)");
    }
  }
  auto written = writer_(path, bytes);
  if (!written) return std::unexpected(written.error());
  keep_aside_before_write_ = false;
  return {};
}

std::expected<std::optional<Envelope>, std::string> VaultState::persist(const std::vector<Connection>& list,
                                                                        std::optional<Envelope> envelope,
                                                                        const std::optional<SecretBytes>& key) {
  VaultFile file;
  // Sealing takes both parts. The envelope is the caller's copy, of which only the ciphertext
  // changes here; salt, iterations and wrapped key go back to the file as they came, which is why
  // saving needs no passphrase.
  if (envelope && key) {
    credentials::SecretText plain(connections_text(list));
    envelope->ciphertext = seal(key->span(), text::bytes_of(plain.view()));
    file.encrypted = *envelope;
    file.encryption = kMethodPassphrase;
  } else {
    envelope.reset();
    file.connections = list;
    file.encryption = kMethodNone;
  }
  file.version = 1;
  auto written = replace_file(text::bytes_of(serialize_vault_file(file)));
  if (!written) {
    error_ = std::string(kWriteErrorPrefix) + written.error();
    return std::unexpected(*error_);
  }
  // A good write also clears an earlier read error, since the file has just been replaced.
  error_.reset();
  return envelope;
}

std::expected<void, std::string> VaultState::write() {
  // While locked the list is empty and there is no key, so persist would replace the sealed file
  // with a plain, empty one.
  if (mode_ == VaultMode::Locked) return {};
  auto written = persist(connections_, envelope_, key_);
  if (!written) return std::unexpected(written.error());
  if (*written) envelope_ = std::move(*written);
  return {};
}

// The pointer goes into connections_ and is no longer valid once save, remove, lock or a reload
// replaces the list. Null when nothing matches; the file is not read first.
Connection* VaultState::find(std::string_view id) {
  auto it =
      std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) { return same_id(c.id, id); });
  return it == connections_.end() ? nullptr : &*it;
}

std::expected<Connection, std::string> VaultState::save(Connection c) {
  ensure_loaded();
  if (mode_ == VaultMode::Locked) return std::unexpected(std::string(kUnlockFirst));
  if (text::trim_white_space(c.id).empty()) c.id = new_uuid();
  c.id = credentials::upper_case_id(c.id);
  c.host = std::string(text::trim_white_space(c.host));
  c.user = std::string(text::trim_white_space(c.user));
  // Checked after trimming, so a host of blanks is refused. Ports 1 and 65535 pass, 0 and 65536
  // don't.
  if (c.host.empty() || c.port < 1 || c.port > 65535) return std::unexpected(std::string(kBadConnection));
  std::vector<Connection> next = connections_;
  auto same = std::find_if(next.begin(), next.end(), [&](const Connection& held) { return held.id == c.id; });
  if (same != next.end()) {
    *same = c;
  } else {
    next.push_back(c);
  }
  auto written = persist(next, envelope_, key_);
  if (!written) return std::unexpected(written.error());
  // Reached only when the file holds `next`; the fresh envelope is taken along so that it matches
  // the ciphertext on disk.
  connections_ = std::move(next);
  if (*written) envelope_ = std::move(*written);
  return c;
}

std::expected<void, std::string> VaultState::remove(std::string_view id) {
  ensure_loaded();
  if (mode_ == VaultMode::Locked) return std::unexpected(std::string(kUnlockFirst));
  std::vector<Connection> next = connections_;
  std::erase_if(next, [&](const Connection& c) { return same_id(c.id, id); });
  // An unknown id is not an error: the unchanged list is written again.
  auto written = persist(next, envelope_, key_);
  if (!written) return std::unexpected(written.error());
  connections_ = std::move(next);
  if (*written) envelope_ = std::move(*written);
  return {};
}

std::expected<void, std::string> VaultState::unlock(std::string_view passphrase) {
  ensure_loaded();
  if (!envelope_) return {};
  // Uses the salt and iteration count from the file, not kIterations, so a file made with another
  // count still opens.
  SecretBytes wrapping = derive_key(passphrase, envelope_->salt, envelope_->iterations);
  if (envelope_->wrapped_key.size() < kNonceSize + kTagSize) return std::unexpected(std::string(kDamaged));
  auto data_key = open(wrapping.span(), envelope_->wrapped_key);
  // The wrapped key is the first thing the passphrase has to open, so failure here is put down to
  // the passphrase. Once it has opened, a ciphertext that doesn't is reported as damage.
  if (!data_key || data_key->size() != kKeySize) return std::unexpected(std::string(kWrongPassphrase));
  auto plain = open(data_key->span(), envelope_->ciphertext);
  if (!plain) return std::unexpected(std::string(kDamaged));
  auto list = parse_connections_text(as_text(*plain));
  if (!list) return std::unexpected(list.error());
  // Members change only from here on, so the failures above leave the vault as it was.
  connections_ = std::move(*list);
  key_ = std::move(*data_key);
  mode_ = VaultMode::Unlocked;
  error_.reset();
  if (auto remembered = keys_.remember(*key_); !remembered)
    return std::unexpected(after_write("The vault is unlocked", "remember its key", remembered.error(),
                                       ": the next start will ask for the passphrase"));
  return {};
}

std::expected<void, std::string> VaultState::lock() {
  // Read the file first, so that locking before anything was read really ends locked.
  ensure_loaded();
  // Without an envelope there is no passphrase to come back with, so an open vault stays open.
  if (!envelope_) return {};
  // Memory is locked whatever the keyring says: that is the part the user can rely on now.
  key_.reset();
  connections_.clear();
  mode_ = VaultMode::Locked;
  if (auto forgotten = keys_.forget(); !forgotten)
    return std::unexpected(after_write("The vault is locked", "forget its key", forgotten.error(),
                                       ": the next start may open it without the passphrase"));
  return {};
}

std::expected<void, std::string> VaultState::set_passphrase(std::string_view passphrase) {
  if (passphrase.empty()) return std::unexpected(std::string(kEmptyPassphrase));
  ensure_loaded();
  // Open and Unlocked both go on: the first seals the vault for the first time, the second changes
  // its passphrase.
  if (mode_ == VaultMode::Locked) return std::unexpected(std::string(kUnlockFirst));
  SecretBytes salt = random_bytes(kSaltSize);
  SecretBytes wrapping = derive_key(passphrase, salt.span(), kIterations);
  // A vault that is already sealed keeps its data key, so that other computers that remember
  // it still open the file.
  std::optional<SecretBytes> key = (envelope_ && key_) ? key_ : std::optional<SecretBytes>(random_bytes(kKeySize));
  Envelope next;
  next.iterations = kIterations;
  next.salt.assign(salt.span().begin(), salt.span().end());
  // Only the wrapped key depends on the passphrase. The ciphertext is still empty here and is
  // filled in by persist.
  next.wrapped_key = seal(wrapping.span(), key->span());
  auto written = persist(connections_, std::move(next), key);
  if (!written) return std::unexpected(written.error());
  envelope_ = std::move(*written);
  key_ = std::move(key);
  mode_ = VaultMode::Unlocked;
  if (auto remembered = keys_.remember(*key_); !remembered)
    return std::unexpected(after_write("The connections are saved sealed with the new passphrase",
                                       "remember the vault key", remembered.error(),
                                       ": the next start will ask for the passphrase"));
  return {};
}

std::expected<void, std::string> VaultState::remove_encryption() {
  ensure_loaded();
  // A locked vault must be refused because its list is empty and would be written over the sealed
  // data.
  if (mode_ != VaultMode::Unlocked) return std::unexpected(std::string(kUnlockFirst));
  auto written = persist(connections_, std::nullopt, std::nullopt);
  if (!written) return std::unexpected(written.error());
  envelope_.reset();
  key_.reset();
  mode_ = VaultMode::Open;
  // Forgetting comes last: until the plain file is in place, the old key is still what opens the
  // vault at the next start.
  if (auto forgotten = keys_.forget(); !forgotten)
    return std::unexpected(
        after_write("The connections are saved without encryption", "forget the old vault key", forgotten.error()));
  return {};
}

std::expected<void, std::string> VaultState::apply_replacement(std::span<const std::uint8_t> bytes) {
  loaded_ = true;
  auto file = parse_vault_file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!file) return std::unexpected(file.error());
  // Checked before writing, so a plain or malformed download never replaces the file.
  if (!file->encrypted || file->encryption != kMethodPassphrase) return std::unexpected(std::string(kDamaged));
  if (auto written = replace_file(bytes); !written) return std::unexpected(written.error());
  // The file is replaced; what follows only decides whether it opens. Keyring trouble is shown
  // in the snapshot's error and never forgets a key the keyring may still hold.
  std::optional<std::string> keyring_problem;
  // A copy, so key_ stays put until the file has been tried. A held key goes first, and the
  // keyring is asked only when there is none.
  std::optional<SecretBytes> candidate = key_;
  if (!candidate) {
    auto remembered = keys_.recall();
    if (remembered)
      candidate = std::move(*remembered);
    else
      keyring_problem = locked_without_keyring(remembered.error());
  }
  std::optional<std::vector<Connection>> list;
  if (candidate) list = open_connections(*candidate, *file->encrypted);
  if (list) {
    connections_ = std::move(*list);
    key_ = std::move(candidate);
    mode_ = VaultMode::Unlocked;
    if (auto remembered = keys_.remember(*key_); !remembered)
      keyring_problem = after_write("The vault is unlocked", "remember its key", remembered.error(),
                                    ": the next start will ask for the passphrase");
  } else {
    key_.reset();
    connections_.clear();
    mode_ = VaultMode::Locked;
    // A key that does not open the file is stale; a failure to forget it is tried again at the
    // next start.
    if (!keyring_problem) (void)keys_.forget();
  }
  // Set in both branches, so a vault that ends locked can be unlocked with its passphrase later.
  // It is moved last because the envelope was still needed to try the key.
  envelope_ = std::move(*file->encrypted);
  // Also clears an old error when there was no trouble. Unlike in unlock, keyring trouble doesn't
  // fail this call.
  error_ = std::move(keyring_problem);
  return {};
}

}  // namespace orvane::vault
