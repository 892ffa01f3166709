/*
 * Parses and builds the small pieces of text that requests and answers are made of: version tags,
 * header values, form bodies, JSON sign-in bodies and the state carried through Apple sign-in. The
 * functions keep no state between calls. A malformed tag, token or state comes back as an empty
 * optional, and a bad JSON body as an error text. The two sign-in readers share the JSON helpers,
 * and loopback_redirect relies on a port that decode_apple_state has already checked.
 */
#include "request_rules.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "crypto.hpp"

namespace orvane::cloud {
namespace {

constexpr std::size_t kMaxDeviceNameBytes = 128;
constexpr std::size_t kMaxCodeBytes = 4096;
constexpr std::size_t kMaxVerifierBytes = 256;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%2Bb+c" becomes "a+b c". A percent sign without two hex digits after it is kept as it stands,
// so "100%" is unchanged.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The byte must be unsigned: 0xE9 gives "%E9", whereas a negative char would index before the
// digit table.
void percent_encode_byte(std::string& out, unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0f];
}

// Parses a JSON object body; the error text names what is wrong.
std::expected<nlohmann::json, std::string> object_body(std::string_view body) {
  // The false turns parse exceptions off; bad JSON gives a discarded value that the next line
  // checks.
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return std::unexpected("The request body is not valid JSON.");
  if (!json.is_object()) return std::unexpected("The request body must be a JSON object.");
  return json;
}

std::expected<std::string, std::string> required_text(const nlohmann::json& object, const char* name,
                                                      std::size_t max_bytes) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
    return std::unexpected(std::string("The request needs the text member \"") + name + "\".");
  }
  if (it->get<std::string>().size() > max_bytes) {
    return std::unexpected(std::string("The member \"") + name + "\" is too long.");
  }
  return it->get<std::string>();
}

// A member of another type is treated as absent, so a badly typed device name doesn't fail a
// sign-in.
std::string optional_text(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::int64_t> parse_version_tag(std::string_view value) {
  value = trim(value);
  // Three characters are the least: two quotes and one digit. A weak tag such as W/"3" fails on
  // its first character.
  if (value.size() < 3 || value.front() != '"' || value.back() != '"') return std::nullopt;
  const std::string_view digits = value.substr(1, value.size() - 2);
  // from_chars would accept a minus sign, so the digits are checked first; the call below still
  // catches numbers too large for 64 bits.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t version = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return version;
}

std::string version_tag(std::int64_t version) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "\"" + std::string.
  std::string tag(1, '"');
  tag += std::to_string(version);
  tag += '"';
  return tag;
}

bool if_none_match_hits(std::string_view value, std::int64_t version) {
  if (trim(value) == "*") return true;
  while (!value.empty()) {
    const auto comma = value.find(',');
    const auto item = value.substr(0, comma);
    // An item that doesn't parse gives nullopt, which equals no version, so it is passed over.
    // With the list "3", "5" and version 5, the second item hits.
    if (parse_version_tag(item) == version) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

std::string encode_ext_value(std::string_view utf8) {
  std::string out = "UTF-8''";
  for (unsigned char b : utf8) {
    const bool attr_char =
        std::isalnum(b) != 0 || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(b)) != std::string_view::npos;
    // isalnum follows the current C locale and may accept bytes above 0x7f. Those must be encoded,
    // so é becomes %C3%A9.
    if (attr_char && b < 0x80) {
      out += static_cast<char>(b);
    } else {
      percent_encode_byte(out, b);
    }
  }
  return out;
}

std::optional<std::string> bearer_token(std::string_view authorization) {
  authorization = trim(authorization);
  constexpr std::string_view kScheme = "bearer ";
  if (authorization.size() <= kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return std::nullopt;
  }
  const auto token = trim(authorization.substr(kScheme.size()));
  if (token.empty() || token.size() > 512) return std::nullopt;
  // Visible ASCII only: a space, control character or non-ASCII byte inside the token refuses it.
  const bool visible = std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (!visible) return std::nullopt;
  return std::string(token);
}

std::string media_type(std::string_view content_type) {
  // Parameters are cut off and case is levelled, so "Application/JSON; charset=utf-8" becomes
  // "application/json".
  const auto semicolon = content_type.find(';');
  std::string type(trim(content_type.substr(0, semicolon)));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type;
}

// dump() throws on invalid UTF-8, so message must be valid.
std::string error_body(std::string_view message) { return nlohmann::json{{"error", message}}.dump(); }

std::map<std::string, std::string> parse_form(std::string_view body) {
  std::map<std::string, std::string> pairs;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto item = body.substr(0, amp);
    if (!item.empty()) {
      const auto eq = item.find('=');
      // Splitting comes before decoding, so an encoded & or = stays inside its name or value. A
      // repeated name keeps its last value: "a=1&b&a=2" gives a as "2" and b as empty text.
      pairs[form_decode(item.substr(0, eq))] = eq == std::string_view::npos ? "" : form_decode(item.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  const auto append = [&](std::string_view text) {
    for (unsigned char b : text) {
      if (std::isalnum(b) != 0 || b == '-' || b == '.' || b == '_' || b == '*') {
        out += static_cast<char>(b);
      } else if (b == ' ') {
        out += '+';
      } else {
        percent_encode_byte(out, b);
      }
    }
  };
  for (const auto& [key, value] : pairs) {
    // out is empty only before the first pair, since each pair adds at least the equals sign.
    if (!out.empty()) out += '&';
    append(key);
    out += '=';
    append(value);
  }
  return out;
}

std::expected<GoogleSignIn, std::string> read_google_sign_in(std::string_view body) {
  const auto json = object_body(body);
  if (!json) return std::unexpected(json.error());
  const auto token = required_text(*json, "idToken", 16 * 1024);
  if (!token) return std::unexpected(token.error());
  return GoogleSignIn{clean_device_name(optional_text(*json, "deviceName")), *token};
}

std::expected<AppleExchange, std::string> read_apple_exchange(std::string_view body) {
  const auto json = object_body(body);
  if (!json) return std::unexpected(json.error());
  const auto code = required_text(*json, "code", kMaxCodeBytes);
  if (!code) return std::unexpected(code.error());
  const auto verifier = required_text(*json, "verifier", kMaxVerifierBytes);
  if (!verifier) return std::unexpected(verifier.error());
  return AppleExchange{*code, clean_device_name(optional_text(*json, "deviceName")), *verifier};
}

std::string clean_device_name(std::string_view name) {
  std::string kept;
  // Control bytes go before trimming, since removing one can leave a space at an end. Bytes from
  // 0x80 up stay, which keeps UTF-8 characters whole.
  for (unsigned char b : name) {
    if (b >= 0x20 && b != 0x7f) kept += static_cast<char>(b);
  }
  std::string_view trimmed = trim(kept);
  if (trimmed.size() > kMaxDeviceNameBytes) {
    // With a two-byte character at offsets 127 and 128, the cut moves from 128 to 127 and drops it
    // whole.
    std::size_t cut = kMaxDeviceNameBytes;
    // Back up over continuation bytes so a character is never split.
    while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) --cut;
    // The cut can land just after a space, hence the second trim.
    trimmed = trim(trimmed.substr(0, cut));
  }
  return trimmed.empty() ? std::string("Unknown device") : std::string(trimmed);
}

std::optional<AppleState> decode_apple_state(std::string_view value) {
  const auto text = base64url_decode(value);
  if (!text) return std::nullopt;
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  // A failed parse gives a discarded value, which is no object either, so this one check covers
  // both.
  if (!json.is_object()) return std::nullopt;
  const auto c = json.find("c");
  const auto p = json.find("p");
  const auto s = json.find("s");
  if (c == json.end() || p == json.end() || s == json.end() || !c->is_string() || !s->is_string() ||
      !p->is_number_integer()) {
    return std::nullopt;
  }
  const auto port = p->get<std::int64_t>();
  // Checked at 64 bits, before the cast to int could change the value.
  if (port < 1 || port > 65535 || s->get<std::string>().empty() || s->get<std::string>().size() > 256) {
    return std::nullopt;
  }
  return AppleState{c->get<std::string>(), static_cast<int>(port), s->get<std::string>()};
}

// The host is fixed to this machine and only the port comes from the state. With state "x", key
// "code" and value "a b", the query is "state=x&code=a+b".
std::string loopback_redirect(const AppleState& state, std::string_view key, std::string_view value) {
  return "http://127.0.0.1:" + std::to_string(state.port) + "/?" +
         form_encode({{"state", state.state}, {std::string(key), std::string(value)}});
}

// The nonce must equal the base64url text of the verifier's SHA-256 hash. An empty verifier is
// refused before hashing, so it can't match the hash of empty text.
bool nonce_matches(std::string_view verifier, std::string_view nonce) {
  return !verifier.empty() && base64url_encode(sha256(verifier)) == nonce;
}

}  // namespace orvane::cloud
