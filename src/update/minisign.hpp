#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::update {

// A minisign public key: the signer's 8-byte key id and Ed25519 key.
struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// A parsed .minisig file.
struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file; "Ed": the file itself
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};

// Reads a public key given as the key line alone ("RW..."), as the text of a public-key file
// (untrusted comment and key line), or as the Base64 encoding of that file's text.
std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text);

// Reads the text of a .minisig file.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// What a signature check needs of the signed data: the bytes themselves for the legacy form, their
// BLAKE2b-512 digest for the prehashed form (see blake2b512 and Blake2bStream).
struct SignedData {
  std::string_view bytes;           // used when the signature is not prehashed
  std::string_view blake2b_digest;  // 64 bytes, used when it is
};

// Checks a signature against the key: the key ids match, the Ed25519 signature verifies over the
// data (or its digest), and the global signature verifies over the signature and the trusted
// comment. Gives the trusted comment on success, else the reason in words.
std::expected<std::string, std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                                                        const SignedData& data);

// BLAKE2b-512 of some bytes, as 64 raw bytes.
std::string blake2b512(std::string_view bytes);

// BLAKE2b-512 over data that arrives in pieces (a download).
class Blake2bStream {
 public:
  Blake2bStream();
  ~Blake2bStream();
  Blake2bStream(const Blake2bStream&) = delete;
  Blake2bStream& operator=(const Blake2bStream&) = delete;

  void update(std::string_view bytes);
  std::string finish();  // 64 raw bytes; the stream is spent afterwards

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::update
