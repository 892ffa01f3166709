#include "vault/vault_state.hpp"

#include <algorithm>
#include <ctime>

#include "credentials/credential_store.hpp"
#include "lib/files/atomic_write.hpp"
#include "lib/text/encoding.hpp"
#include "vault/file_bytes.hpp"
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
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x40);  // version 4
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[u[i] >> 4];
    out += digits[u[i] & 0x0F];
  }
  return out;
}

std::string_view as_text(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Opens `ciphertext` with `key` and reads the connections it holds.
std::optional<std::vector<Connection>> open_connections(const SecretBytes& key, const Envelope& envelope) {
  auto plain = open(key.span(), envelope.ciphertext);
  if (!plain) return std::nullopt;
  auto list = parse_connections_text(as_text(*plain));
  if (!list) return std::nullopt;
  return std::move(*list);
}

std::string compact_utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& file) {
  auto content = read_file_bytes(file);
  if (!content) return std::unexpected(content.error());
  std::string stem = file.stem().string() + ".unreadable-" + compact_utc_stamp();
  std::filesystem::path copy = file.parent_path() / (stem + ".json");
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(copy, ec); ++n) copy = file.parent_path() / (stem + "-" + std::to_string(n) + ".json");
  auto written = files::write_file_atomic(copy, content->value_or(std::string()));
  if (!written) return std::unexpected(written.error());
  return copy;
}

VaultState::VaultState(credentials::VaultKeyStore& keys, std::function<std::filesystem::path()> path)
    : keys_(keys), path_(std::move(path)) {}

void VaultState::ensure_loaded() {
  if (loaded_) return;
  loaded_ = true;
  auto content = read_file_bytes(path_());
  if (!content) {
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
    error_ = std::string(kUnsupportedMethod);
    mode_ = VaultMode::Locked;
    connections_.clear();
    envelope_.reset();
    keep_aside_before_write_ = true;
  }
}

void VaultState::open_encrypted(Envelope envelope) {
  if (auto remembered = keys_.load()) {
    if (auto list = open_connections(*remembered, envelope)) {
      connections_ = std::move(*list);
      key_ = std::move(*remembered);
      envelope_ = std::move(envelope);
      mode_ = VaultMode::Unlocked;
      return;
    }
  }
  envelope_ = std::move(envelope);
  key_.reset();
  connections_.clear();
  keys_.remove();  // a stale key is forgotten
  mode_ = VaultMode::Locked;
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
      if (!kept) return std::unexpected(kept.error() + " (while keeping the unreadable file aside)");
    }
  }
  auto written = files::write_file_atomic(path, bytes);
  if (!written) return std::unexpected(written.error());
  keep_aside_before_write_ = false;
  return {};
}

std::expected<void, std::string> VaultState::write() {
  if (mode_ == VaultMode::Locked) return {};
  VaultFile file;
  if (envelope_ && key_) {
    credentials::SecretText plain(connections_text(connections_));
    envelope_->ciphertext = seal(key_->span(), text::bytes_of(plain.view()));
    file.encrypted = *envelope_;
    file.encryption = kMethodPassphrase;
  } else {
    file.connections = connections_;
    file.encryption = kMethodNone;
  }
  file.version = 1;
  auto written = replace_file(text::bytes_of(serialize_vault_file(file)));
  if (!written) {
    error_ = std::string(kWriteErrorPrefix) + written.error();
    return std::unexpected(*error_);
  }
  error_.reset();
  return {};
}

Connection* VaultState::find(std::string_view id) {
  auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) { return same_id(c.id, id); });
  return it == connections_.end() ? nullptr : &*it;
}

std::expected<Connection, std::string> VaultState::save(Connection c) {
  ensure_loaded();
  if (mode_ == VaultMode::Locked) return std::unexpected(std::string(kUnlockFirst));
  if (trim_white_space(c.id).empty()) c.id = new_uuid();
  c.id = credentials::upper_case_id(c.id);
  c.host = std::string(trim_white_space(c.host));
  c.user = std::string(trim_white_space(c.user));
  if (c.host.empty() || c.port < 1 || c.port > 65535) return std::unexpected(std::string(kBadConnection));
  auto same = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& held) { return held.id == c.id; });
  if (same != connections_.end()) {
    *same = c;
  } else {
    connections_.push_back(c);
  }
  if (auto written = write(); !written) return std::unexpected(written.error());
  return c;
}

std::expected<void, std::string> VaultState::remove(std::string_view id) {
  ensure_loaded();
  if (mode_ == VaultMode::Locked) return std::unexpected(std::string(kUnlockFirst));
  std::erase_if(connections_, [&](const Connection& c) { return same_id(c.id, id); });
  return write();
}

std::expected<void, std::string> VaultState::unlock(std::string_view passphrase) {
  ensure_loaded();
  if (!envelope_) return {};
  SecretBytes wrapping = derive_key(passphrase, envelope_->salt, envelope_->iterations);
  if (envelope_->wrapped_key.size() < kNonceSize + kTagSize) return std::unexpected(std::string(kDamaged));
  auto data_key = open(wrapping.span(), envelope_->wrapped_key);
  if (!data_key || data_key->size() != kKeySize) return std::unexpected(std::string(kWrongPassphrase));
  auto plain = open(data_key->span(), envelope_->ciphertext);
  if (!plain) return std::unexpected(std::string(kDamaged));
  auto list = parse_connections_text(as_text(*plain));
  if (!list) return std::unexpected(list.error());
  connections_ = std::move(*list);
  key_ = std::move(*data_key);
  keys_.save(*key_);
  mode_ = VaultMode::Unlocked;
  error_.reset();
  return {};
}

void VaultState::lock() {
  // Read the file first, so that locking before anything was read really ends locked.
  ensure_loaded();
  if (!envelope_) return;
  key_.reset();
  keys_.remove();
  connections_.clear();
  mode_ = VaultMode::Locked;
}

std::expected<void, std::string> VaultState::set_passphrase(std::string_view passphrase) {
  if (passphrase.empty()) return std::unexpected(std::string(kEmptyPassphrase));
  ensure_loaded();
  if (mode_ == VaultMode::Locked) return std::unexpected(std::string(kUnlockFirst));
  SecretBytes salt = random_bytes(kSaltSize);
  SecretBytes wrapping = derive_key(passphrase, salt.span(), kIterations);
  Envelope next;
  next.iterations = kIterations;
  next.salt.assign(salt.span().begin(), salt.span().end());
  if (envelope_ && key_) {
    next.ciphertext = envelope_->ciphertext;
  } else {
    key_ = random_bytes(kKeySize);
  }
  next.wrapped_key = seal(wrapping.span(), key_->span());
  envelope_ = std::move(next);
  keys_.save(*key_);
  mode_ = VaultMode::Unlocked;
  return write();
}

std::expected<void, std::string> VaultState::remove_encryption() {
  ensure_loaded();
  if (mode_ != VaultMode::Unlocked) return std::unexpected(std::string(kUnlockFirst));
  envelope_.reset();
  key_.reset();
  keys_.remove();
  mode_ = VaultMode::Open;
  return write();
}

std::expected<void, std::string> VaultState::apply_replacement(std::span<const std::uint8_t> bytes) {
  loaded_ = true;
  auto file = parse_vault_file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!file) return std::unexpected(file.error());
  if (!file->encrypted || file->encryption != kMethodPassphrase) return std::unexpected(std::string(kDamaged));
  if (auto written = replace_file(bytes); !written) return std::unexpected(written.error());
  std::optional<SecretBytes> candidate = key_ ? key_ : keys_.load();
  std::optional<std::vector<Connection>> list;
  if (candidate) list = open_connections(*candidate, *file->encrypted);
  if (list) {
    connections_ = std::move(*list);
    key_ = std::move(candidate);
    keys_.save(*key_);
    mode_ = VaultMode::Unlocked;
  } else {
    key_.reset();
    keys_.remove();
    connections_.clear();
    mode_ = VaultMode::Locked;
  }
  envelope_ = std::move(*file->encrypted);
  error_.reset();
  return {};
}

}  // namespace orvane::vault
