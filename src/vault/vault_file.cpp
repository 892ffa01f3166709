/*
 * Converts between the text of the vault file and its structs, and does the same for the list of
 * connections that gets sealed. Reading goes through parse_strict, with a predicate naming the
 * objects that must not repeat a key, and then checks types field by field; the first problem ends
 * it with a message. Writing builds a Json value and sends it through pretty, so both texts share
 * one layout. Nothing is encrypted or decrypted here: the envelope's parts are only turned from
 * and into base64.
 */
#include "vault/vault_file.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "credentials/secret_buffer.hpp"
#include "lib/text/encoding.hpp"
#include "lib/text/white_space.hpp"
#include "vault/strict_json.hpp"

namespace orvane::vault {

namespace {

// Writes into a string whose buffer is zeroed whenever it has to grow, so that a serialised
// secret leaves no stale copies in freed memory.
class CleansingSink final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit CleansingSink(std::string& out) : out_(out) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    // Growth is done by hand because a reallocation by the string itself would free the old buffer
    // with its content. With capacity 100, size 90 and 20 more characters, the new buffer gets
    // max(200, 110) + 64 = 264. The old one is copied, then zeroed, and only after the swap freed
    // with `bigger`.
    if (out_.size() + length > out_.capacity()) {
      std::string bigger;
      bigger.reserve(std::max(out_.capacity() * 2, out_.size() + length) + 64);
      bigger.append(out_);
      credentials::cleanse(out_.data(), out_.capacity());
      out_.swap(bigger);
    }
    out_.append(s, length);
  }

 private:
  std::string& out_;
};

// White space around the base64 text is accepted; the error names the field but doesn't repeat its
// content.
std::expected<std::vector<std::uint8_t>, std::string> base64_field(const Json& v, std::string_view name) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a base64 string"));
  auto decoded = text::base64_decode(text::trim_white_space(v.get_ref<const std::string&>()));
  if (!decoded) return std::unexpected("invalid base64 in `" + std::string(name) + "`");
  return std::move(*decoded);
}

std::expected<Envelope, std::string> envelope_from_json(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Envelope"));
  Envelope envelope;
  // Indexed like `names` below, so when several fields are missing the first in that order is
  // reported. Unknown keys are skipped.
  bool seen[4] = {false, false, false, false};
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "ciphertext" || key == "salt" || key == "wrappedKey") {
      auto bytes = base64_field(v, key);
      if (!bytes) return std::unexpected(bytes.error());
      if (key == "ciphertext")
        envelope.ciphertext = std::move(*bytes), seen[0] = true;
      else if (key == "salt")
        envelope.salt = std::move(*bytes), seen[2] = true;
      else
        envelope.wrapped_key = std::move(*bytes), seen[3] = true;
    } else if (key == "iterations") {
      // The Json type stores integers as signed or unsigned, so each form has its own range check.
      // 4294967295 fits; 4294967296 and -1 give the "invalid value" message, while 1.5 or a text
      // gives the type error.
      bool fits = (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) ||
                  (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= 0 &&
                   v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max());
      if (!fits) {
        if (v.is_number_integer()) return std::unexpected("invalid value: integer `" + v.dump() + "`, expected u32");
        return std::unexpected(invalid_type(v, "u32"));
      }
      // Both forms can be read as int64 here, since the value is already known to lie within 32
      // bits.
      envelope.iterations = static_cast<std::uint32_t>(v.get<std::int64_t>());
      seen[1] = true;
    }
  }
  const char* names[4] = {"ciphertext", "iterations", "salt", "wrappedKey"};
  for (int i = 0; i < 4; ++i)
    if (!seen[i]) return std::unexpected("missing field `" + std::string(names[i]) + "`");
  return envelope;
}

Json envelope_to_json(const Envelope& e) {
  Json j = Json::object();
  j["ciphertext"] = text::base64_encode(e.ciphertext);
  j["iterations"] = e.iterations;
  j["salt"] = text::base64_encode(e.salt);
  j["wrappedKey"] = text::base64_encode(e.wrapped_key);
  return j;
}

// One unreadable connection fails the whole list; no partial list is returned.
std::expected<std::vector<Connection>, std::string> connections_from_json(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<Connection> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    auto c = connection_from_json(item);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

// Tells parse_strict where a repeated key is an error. The path {"connections", 3} is a record,
// but an object nested inside that connection is not.
bool file_record(const JsonPath& path) {
  // The document, its envelope and each connection.
  if (path.empty()) return true;
  if (path.size() == 1) return std::get_if<std::string>(&path[0]) && std::get<std::string>(path[0]) == "encrypted";
  return path.size() == 2 && std::get_if<std::string>(&path[0]) && std::get<std::string>(path[0]) == "connections" &&
         std::holds_alternative<std::size_t>(path[1]);
}

// In the sealed text the array is the root, so a connection's path is just its index.
bool array_record(const JsonPath& path) { return path.size() == 1 && std::holds_alternative<std::size_t>(path[0]); }

}  // namespace

std::string pretty(const Json& value) {
  std::string out;
  // The `replace` handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  nlohmann::detail::serializer<Json> serializer(std::make_shared<CleansingSink>(out), ' ',
                                                Json::error_handler_t::replace);
  // The arguments ask for indented output, non-ASCII characters left unescaped, and two spaces a
  // level.
  serializer.dump(value, true, false, 2);
  return out;
}

std::expected<VaultFile, std::string> parse_vault_file(std::string_view text) {
  auto doc = parse_strict(text, file_record);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected(invalid_type(*doc, "struct VaultFile"));
  VaultFile file;
  bool has_encryption = false;
  bool has_version = false;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "connections") {
      // Null counts as absent: the optional stays empty, and the key is left out when the file is
      // written again.
      if (v.is_null()) continue;
      auto list = connections_from_json(v);
      if (!list) return std::unexpected(list.error());
      file.connections = std::move(*list);
    } else if (key == "encrypted") {
      if (v.is_null()) continue;
      auto envelope = envelope_from_json(v);
      if (!envelope) return std::unexpected(envelope.error());
      file.encrypted = std::move(*envelope);
    } else if (key == "encryption") {
      if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
      // Any text is taken; neither its value nor its agreement with `encrypted` is checked here.
      file.encryption = v.get<std::string>();
      has_encryption = true;
    } else if (key == "version") {
      // Must come before the next test, which also accepts unsigned numbers: 9223372036854775808
      // would pass it and turn negative when read as int64.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i64");
      if (!v.is_number_integer()) return std::unexpected(invalid_type(v, "i64"));
      file.version = v.get<std::int64_t>();
      has_version = true;
    }
  }
  if (!has_encryption) return std::unexpected(std::string("missing field `encryption`"));
  if (!has_version) return std::unexpected(std::string("missing field `version`"));
  return file;
}

std::string serialize_vault_file(const VaultFile& file) {
  Json doc = Json::object();
  // An empty list is still written, as [], so it stays distinct from no list at all.
  if (file.connections) {
    Json list = Json::array();
    for (const auto& c : *file.connections) list.push_back(to_json(c));
    doc["connections"] = std::move(list);
  }
  if (file.encrypted) doc["encrypted"] = envelope_to_json(*file.encrypted);
  doc["encryption"] = file.encryption;
  doc["version"] = file.version;
  return pretty(doc);
}

std::string connections_text(const std::vector<Connection>& connections) {
  Json list = Json::array();
  for (const auto& c : connections) list.push_back(to_json(c));
  return pretty(list);
}

std::expected<std::vector<Connection>, std::string> parse_connections_text(std::string_view text) {
  auto doc = parse_strict(text, array_record);
  if (!doc) return std::unexpected(doc.error());
  return connections_from_json(*doc);
}

}  // namespace orvane::vault
