#include "update/update_feed.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <vector>

#include "lib/bridge/json_reader.hpp"

namespace orvane::update {

namespace {

struct SemVer {
  std::vector<std::uint64_t> core;  // major, minor, patch
  std::vector<std::string> pre;     // pre-release identifiers; empty for a release
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  text = text.substr(0, text.find('+'));
  auto dash = text.find('-');
  std::string_view core = text.substr(0, dash);
  SemVer v;
  auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  for (auto n : numbers) {
    if (!all_digits(n) || n.size() > 18 || (n.size() > 1 && n[0] == '0')) return std::nullopt;
    v.core.push_back(std::stoull(std::string(n)));
  }
  if (dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (id.empty()) return std::nullopt;
      for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

int compare_identifiers(const std::string& a, const std::string& b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers come first
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto va = parse_semver(a), vb = parse_semver(b);
  if (!va || !vb) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (va->core[i] != vb->core[i]) return va->core[i] < vb->core[i] ? -1 : 1;
  // A release ranks above its pre-releases.
  if (va->pre.empty() || vb->pre.empty()) return va->pre.empty() == vb->pre.empty() ? 0 : (va->pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(va->pre.size(), vb->pre.size()); ++i)
    if (int c = compare_identifiers(va->pre[i], vb->pre[i]); c != 0) return c;
  if (va->pre.size() == vb->pre.size()) return 0;
  return va->pre.size() < vb->pre.size() ? -1 : 1;
}

bool is_allowed_update_url(std::string_view text) {
  CurlUrl url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return false;
  std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
  std::string host = url_part(url.get(), CURLUPART_HOST);
  if (!url_part(url.get(), CURLUPART_USER).empty()) return false;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "https") return !host.empty();
  if (scheme != "http") return false;
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::string update_check_url(std::string_view base_url, std::string_view running, std::string_view arch) {
  std::string url(base_url);
  while (url.ends_with('/')) url.pop_back();
  return url + "/linux.php?version=" + percent_encode(running) + "&arch=" + percent_encode(arch);
}

std::expected<UpdateOffer, std::string> parse_update_feed(std::string_view body, std::string_view running) {
  constexpr std::string_view kBad = "The update service sent something that isn't an update description";
  if (body.size() > kMaxFeedBytes) return std::unexpected(std::string(kBad) + " (it is too large).");
  auto doc = read_json(body);
  if (!doc) return std::unexpected(std::string(kBad) + " (" + doc.error() + ").");
  if (!doc->is_object()) return std::unexpected(std::string(kBad) + ".");
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = doc->find(key);
    if (it == doc->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  UpdateOffer offer;
  auto version = text("version");
  auto url = text("url");
  auto signature = text("signature");
  auto size = doc->find("size");
  if (!version || !url || !signature || size == doc->end() || !size->is_number_unsigned())
    return std::unexpected(std::string(kBad) + " (it lacks the version, address, size or signature).");
  offer.version = *version;
  offer.url = *url;
  offer.signature = *signature;
  offer.size = size->get<std::uint64_t>();
  offer.notes = text("notes").value_or("");
  offer.date = text("date");

  auto order = compare_versions(offer.version, running);
  if (!order) return std::unexpected("The update service offered a version this program can't read: " + offer.version);
  if (*order <= 0)
    return std::unexpected("The update service offered version " + offer.version +
                           ", which isn't newer than this one.");
  if (!is_allowed_update_url(offer.url))
    return std::unexpected(std::string("The update's address isn't a secure (HTTPS) one, so it wasn't used."));
  if (offer.size == 0 || offer.size > kMaxUpdateBytes)
    return std::unexpected("The update's announced size (" + std::to_string(offer.size) + " bytes) isn't plausible.");
  return offer;
}

}  // namespace orvane::update
