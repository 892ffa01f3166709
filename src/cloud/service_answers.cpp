/*
 * Turns text from the sync service, the sign-in provider and cloud.json into plain records, and
 * writes cloud.json back. Each JSON reader parses first and then checks a member's type before
 * taking its value, so bad input ends in a default, or in an error text for the sign-in answer.
 * Only cloud.json and the sign-in answer go through the parse that refuses repeated members.
 * Download headers are collected as raw text over all lines, and only the surviving values are
 * decoded. No state is shared between calls.
 */
#include "cloud/service_answers.hpp"

#include <algorithm>
#include <charconv>

#include "lib/bridge/json.hpp"
#include "lib/bridge/json_reader.hpp"
#include "lib/text/encoding.hpp"
#include "vault/strict_json.hpp"

namespace orvane::cloudsync {
namespace {

// Any JSON document, or nothing.
std::optional<Json> any_json(std::string_view text) {
  auto parsed = read_json(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// A document whose top-level object may not repeat a member.
std::expected<Json, std::string> strict_top_level(std::string_view text) {
  // The predicate picks the objects in which a repeat is refused: an empty path is the document
  // itself, so repeats inside nested values pass.
  return vault::parse_strict(text, [](const vault::JsonPath& path) { return path.empty(); });
}

// Signed and unsigned values are taken apart because a large unsigned one would wrap:
// 18446744073709551615 read as signed is -1. Here it fails the INT64_MAX bound and gives 0, as
// fractions and texts do.
std::int64_t integer_or_zero(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  return 0;
}

bool visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// Line ends are cut only at the back, where a raw header line carries them. The result points into
// `text` and must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Persisted read_persisted(std::string_view text) {
  auto parsed = strict_top_level(text);
  if (!parsed || !parsed->is_object()) return {};
  const Json& doc = *parsed;
  auto known = doc.find("knownVersion");
  // Without an integer here the whole record is dropped, even a readable email. An integer too
  // large for 64 signed bits keeps the record but gives version 0.
  if (known == doc.end() || !known->is_number_integer()) return {};
  Persisted out;
  out.known_version = integer_or_zero(*known);
  // From here on a wrong type costs only its own member, which stays at its default.
  if (auto email = doc.find("email"); email != doc.end() && email->is_string()) out.email = email->get<std::string>();
  if (auto provider = doc.find("provider"); provider != doc.end() && provider->is_string())
    out.provider = provider->get<std::string>();
  if (auto digest = doc.find("knownDigest"); digest != doc.end() && digest->is_string())
    out.known_digest = digest->get<std::string>();
  if (auto changes = doc.find("localChanges"); changes != doc.end() && changes->is_boolean())
    out.local_changes = changes->get<bool>();
  return out;
}

std::string write_persisted(const Persisted& persisted) {
  Json doc = Json::object();
  // An absent text is written as null rather than left out, so all five members are present in the
  // output.
  doc["email"] = persisted.email ? Json(*persisted.email) : Json(nullptr);
  doc["provider"] = persisted.provider ? Json(*persisted.provider) : Json(nullptr);
  doc["knownVersion"] = persisted.known_version;
  doc["knownDigest"] = persisted.known_digest;
  doc["localChanges"] = persisted.local_changes;
  return doc.dump(2);
}

std::string error_member(std::string_view body) {
  auto doc = any_json(body);
  if (!doc || !doc->is_object()) return {};
  auto error = doc->find("error");
  return error != doc->end() && error->is_string() ? error->get<std::string>() : std::string();
}

std::int64_t version_member(std::string_view body) {
  auto doc = any_json(body);
  if (!doc || !doc->is_object()) return 0;
  auto version = doc->find("version");
  return version == doc->end() ? 0 : integer_or_zero(*version);
}

RemoteHead read_conflict(std::string_view body) {
  auto doc = any_json(body);
  if (!doc || !doc->is_object()) return {};
  auto current = doc->find("current");
  if (current == doc->end() || !current->is_object()) return {};
  RemoteHead out;
  if (auto version = current->find("version"); version != current->end()) out.version = integer_or_zero(*version);
  if (auto by = current->find("updatedBy"); by != current->end() && by->is_string())
    out.updated_by = by->get<std::string>();
  return out;
}

std::int64_t read_version_value(std::string_view value) {
  // Needs both quotes and at least two characters, so a lone quote stays in place and makes the
  // parse below fail.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  // std::from_chars takes a minus but no plus, so `+5` would otherwise give 0.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  std::int64_t out = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
  // The number must fill the whole value: `7a` stops at the `a`, and a value past 64 signed bits
  // reports an error; both give 0.
  if (error != std::errc() || end != value.data() + value.size() || value.empty()) return 0;
  return out;
}

std::string read_updated_by_value(std::string_view value) {
  constexpr std::string_view kUtf8Prefix = "UTF-8''";
  // The prefix must match in this exact case; without it the text is passed on undecoded, percent
  // signs included.
  if (!value.starts_with(kUtf8Prefix)) return std::string(value);
  value.remove_prefix(kUtf8Prefix.size());
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the value. A cut-off or non-hex escape such as `%4` or `%zz` is
    // kept as plain characters.
    if (value[i] == '%' && i + 2 < value.size()) {
      const int high = hex_digit(value[i + 1]);
      const int low = hex_digit(value[i + 2]);
      if (high >= 0 && low >= 0) {
        // `%C3` gives 12 * 16 + 3 = 195, which is only one byte of a longer UTF-8 character.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(value[i]);
  }
  // Invalid bytes are replaced only after the loop, since one character can span several escapes:
  // `%C3%BC` is a single letter.
  return text::utf8_lossy(bytes);
}

DownloadHeaders read_download_headers(const std::vector<std::string>& lines) {
  std::optional<std::string> version;
  std::optional<std::string> updated_by;
  std::optional<std::string> encryption;
  std::optional<std::string> digest;
  for (const std::string& line : lines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(trim(std::string_view(line).substr(0, colon)));
    const std::string_view value = trim(std::string_view(line).substr(colon + 1));
    // Checked before any decoding, so a name outside ASCII gets through only as percent escapes.
    // An empty value passes.
    const bool usable = visible_ascii(value);
    // An unusable later line also clears what an earlier one stored, so the last line decides even
    // when its value is bad.
    auto keep = [&](std::optional<std::string>& slot) {
      if (usable)
        slot = std::string(value);
      else
        slot.reset();
    };
    if (name == "x-vault-version") keep(version);
    if (name == "x-vault-updated-by") keep(updated_by);
    if (name == "x-vault-encryption") keep(encryption);
    if (name == "x-vault-digest") keep(digest);
  }
  DownloadHeaders out;
  if (version) out.version = read_version_value(*version);
  if (updated_by) out.updated_by = read_updated_by_value(*updated_by);
  if (encryption) out.encryption = *encryption;
  if (digest) out.digest = lower(*digest);
  return out;
}

std::expected<SignInResult, std::string> read_sign_in_result(std::string_view body) {
  auto parsed = strict_top_level(body);
  if (!parsed) return std::unexpected(parsed.error());
  const Json& doc = *parsed;
  if (!doc.is_object())
    return std::unexpected("invalid type: " + vault::describe(doc) + ", expected struct SignInResult");
  auto text_member = [&doc](const char* name) -> std::expected<std::string, std::string> {
    auto member = doc.find(name);
    if (member == doc.end()) return std::unexpected(std::string("missing field `") + name + "`");
    if (!member->is_string()) return std::unexpected(vault::invalid_type(*member, "a string"));
    return member->get<std::string>();
  };
  // The first fault found is the one reported: a body with neither required member names `token`.
  auto token = text_member("token");
  if (!token) return std::unexpected(token.error());
  auto provider = text_member("provider");
  if (!provider) return std::unexpected(provider.error());
  SignInResult out{std::move(*token), std::nullopt, std::move(*provider)};
  // Absent and null both mean no email, but any other type fails the whole answer, unlike in
  // read_persisted.
  if (auto email = doc.find("email"); email != doc.end() && !email->is_null()) {
    if (!email->is_string()) return std::unexpected(vault::invalid_type(*email, "a string"));
    out.email = email->get<std::string>();
  }
  return out;
}

std::optional<std::string> id_token_member(std::string_view body) {
  auto doc = any_json(body);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto token = doc->find("id_token");
  if (token == doc->end() || !token->is_string()) return std::nullopt;
  return token->get<std::string>();
}

}  // namespace orvane::cloudsync
