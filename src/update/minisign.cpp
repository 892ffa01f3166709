/*
 * Parses minisign keys and signatures and checks downloads against them with OpenSSL. Both parsers
 * split the text into lines, decode the Base64 ones strictly and copy fixed byte ranges into plain
 * structs. The check then compares key ids, verifies the data or its digest, and last verifies the
 * trusted comment, which it returns. For a prehashed signature the caller computes the digest
 * beforehand, in one call or piece by piece through the stream, where a failure shows up as an
 * empty digest that the check refuses.
 */
#include "update/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvane::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Two algorithm letters, an 8-byte key id and the 32-byte key: 42 bytes, or 56 Base64 characters
// without padding.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;
// Lines longer than this are no minisign file; it bounds the work on hostile input.
constexpr std::size_t kMaxFileBytes = 4096;

// Strict Base64 (standard alphabet, padding required); nothing on failure.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // An empty text must stop here, because the padding loop below reads the last character.
  if (text.empty() || text.size() % 4 != 0) return std::unexpected("not Base64");
  auto valid = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  std::size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  // Checks every character before the padding, so an equals sign in the middle is refused, and so
  // is whitespace, which EVP_DecodeBlock would trim at the ends.
  for (std::size_t i = 0; i < text.size() - padding; ++i)
    if (!valid(text[i])) return std::unexpected("not Base64");
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::unexpected("not Base64");
  // EVP_DecodeBlock counts padding as zero bytes. A 74-byte signature is 100 characters with one
  // equals sign: the call gives 75, and taking off the padding leaves 74.
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

// The lines are views into the text, so the text must outlive them. CRLF endings are accepted and
// blank lines at the end are dropped, but blank lines in between still count.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::expected<MinisignKey, std::string> key_from_line(std::string_view line) {
  auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != kKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected("The update key isn't a minisign Ed25519 public key.");
  MinisignKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.public_key.begin());
  return key;
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& public_key, std::string_view message,
                    const std::array<std::uint8_t, 64>& signature) {
  // The unique_ptrs free both objects on every return, including when only one of them could be
  // created.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !ctx) return false;
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL takes the message
  // in a single call rather than in updates.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Compares with 1 because errors can also come back as negative numbers, which would count as
  // true.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text) {
  if (text.size() > kMaxFileBytes) return std::unexpected("The update key isn't a minisign Ed25519 public key.");
  auto lines = split_lines(text);
  if (lines.size() == 1 && !lines[0].starts_with(kUntrustedPrefix)) {
    // One line: the key line itself, or the Base64 of the whole key file.
    if (auto key = key_from_line(lines[0])) return key;
    auto file = decode_base64(lines[0]);
    if (!file) return std::unexpected("The update key isn't a minisign Ed25519 public key.");
    std::string inner(file->begin(), file->end());
    // The recursion goes one level deep at most: the inner text starts with the comment prefix, so
    // it can't enter this one-line branch again.
    if (inner.starts_with(kUntrustedPrefix)) return parse_minisign_key(inner);
    return std::unexpected("The update key isn't a minisign Ed25519 public key.");
  }
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return std::unexpected("The update key isn't a minisign Ed25519 public key.");
  return key_from_line(lines[1]);
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  constexpr std::string_view kBad = "The update's signature file is damaged.";
  if (text.size() > kMaxFileBytes) return std::unexpected(std::string(kBad));
  auto lines = split_lines(text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string(kBad));
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!sig || sig->size() != kSignatureBytes || !global || global->size() != 64)
    return std::unexpected(std::string(kBad));
  MinisignSignature out;
  // The case of the second letter alone selects the form, and with it whether verify_minisign
  // reads the digest or the bytes.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    out.prehashed = true;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    out.prehashed = false;
  else
    return std::unexpected("The update is signed with an algorithm this version doesn't know.");
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  // The prefix is cut off, its trailing space included, because the global signature covers only
  // the text after it.
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  return out;
}

std::expected<std::string, std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                                                        const SignedData& data) {
  if (signature.key_id != key.key_id) return std::unexpected("The update was signed with another key.");
  // Blake2bStream::finish gives an empty string on failure, so a failed hash ends here instead of
  // being verified as a message.
  if (signature.prehashed && data.blake2b_digest.size() != 64)
    return std::unexpected("The update's digest is missing.");
  std::string_view message = signature.prehashed ? data.blake2b_digest : data.bytes;
  if (!ed25519_verify(key.public_key, message, signature.signature))
    return std::unexpected("The update's signature doesn't match the download.");
  // Rebuilds the message of the global signature: the 64 raw signature bytes followed directly by
  // the comment. This ties the comment to this one signature.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_verify(key.public_key, global, signature.global_signature))
    return std::unexpected("The update's signed comment was changed.");
  return signature.trusted_comment;
}

struct Blake2bStream::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Blake2bStream::Blake2bStream() : state_(std::make_unique<State>()) {
  // A null ctx marks a stream that couldn't start: update then does nothing and finish returns an
  // empty string.
  if (state_->ctx && EVP_DigestInit_ex(state_->ctx.get(), EVP_blake2b512(), nullptr) != 1) state_->ctx.reset();
}

Blake2bStream::~Blake2bStream() = default;

void Blake2bStream::update(std::string_view bytes) {
  if (state_->ctx) EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size());
}

std::string Blake2bStream::finish() {
  std::string digest(64, '\0');
  unsigned int size = 0;
  if (!state_->ctx ||
      EVP_DigestFinal_ex(state_->ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1 || size != 64)
    return {};
  return digest;
}

std::string blake2b512(std::string_view bytes) {
  Blake2bStream stream;
  stream.update(bytes);
  return stream.finish();
}

}  // namespace orvane::update
