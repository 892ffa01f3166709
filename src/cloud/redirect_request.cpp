/*
 * Turns the raw bytes of a browser's request into a map of query values and judges that map.
 * request_query() isolates the target, has libcurl split off its query and passes that to
 * form_decode(). The map then serves two separate ends: listener_answer() builds the page the
 * browser shows, and read_redirect() gives the program the code or an error. Nothing is kept
 * between calls, so the caller supplies the expected state each time.
 */
#include "cloud/redirect_request.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>

#include "lib/text/encoding.hpp"

namespace orvane::cloudsync {
namespace {

// The set that form encoding leaves alone, which differs from the one for URLs: "*" is kept and
// "~" becomes %7E. The ranges are plain ASCII, so the locale has no say.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '*';
}

void append_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The bytes are read as unsigned so that those from 0x80 up give a table index of 0 to 15. 0xC3,
  // for example, gives C and 3, hence "%C3".
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it is kept as it stands, so "100%" comes back unchanged.
std::string decode_component(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, which is "+". It is added as a finished byte and so isn't
      // turned into a space.
      bytes.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // UTF-8 is checked only once all bytes are together, because one character may be spread over
  // several escapes, as in "%C3%A9".
  return text::utf8_lossy(bytes);
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

constexpr const char* kPageHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orvane</title></head>"
    "<body style=\"font:16px 'Segoe UI Variable','Segoe UI',sans-serif;background:#0b0e14;color:#e6edf3;"
    "display:grid;place-items:center;height:100vh;margin:0\"><div style=\"text-align:center\">"
    "<div style=\"font:700 28px 'Cascadia Mono',Consolas,monospace\"><span style=\"color:#3ee6a8\">&gt;_</span>"
    " orvane</div><p>";
constexpr const char* kPageTail = "</p></div></body></html>";

// Content-Length counts the bytes of `body`, so the body has to be complete when it is passed in.
std::string answer(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

std::string form_encode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    append_encoded(out, name);
    out.push_back('=');
    append_encoded(out, value);
  }
  return out;
}

QueryMap form_decode(std::string_view query) {
  QueryMap out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Skips the empty pieces that "a=1&&b=2" or a leading "&" leave.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    std::string name = decode_component(pair.substr(0, eq));
    // A name without "=" is kept with an empty value; only the first "=" splits, so "a=b=c" gives
    // "b=c" for "a".
    std::string value = eq == std::string_view::npos ? std::string() : decode_component(pair.substr(eq + 1));
    out[std::move(name)] = std::move(value);
  }
  return out;
}

QueryMap request_query(std::string_view request) {
  // `line` and `target` are views into this string, so it has to outlive them.
  const std::string text = text::utf8_lossy(request);
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The second space-separated word.
  std::string_view target = "/";
  std::size_t word = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Runs of spaces count as one separator, and only a word that isn't empty raises the count.
    if (i > start && ++word == 2) {
      target = line.substr(start, i - start);
      break;
    }
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return {};
  const std::string whole = "http://127.0.0.1" + std::string(target);
  if (curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), 0) != CURLUE_OK) return {};
  char* raw_query = nullptr;
  // A target without a query, such as "/favicon.ico", also ends here with an empty map.
  if (curl_url_get(url.get(), CURLUPART_QUERY, &raw_query, 0) != CURLUE_OK || raw_query == nullptr) return {};
  // libcurl allocated this text, so it has to be released with curl_free().
  std::unique_ptr<char, CurlTextDeleter> query(raw_query);
  return form_decode(query.get());
}

bool completes_sign_in(const QueryMap& query) {
  return query.contains("state") && (query.contains("code") || query.contains("error"));
}

// The sizes are compared first because CRYPTO_memcmp() reads the same number of bytes from both
// sides. A query without `state` never matches, even when the expected state is empty.
bool carries_state(const QueryMap& query, std::string_view expected_state) {
  auto state = query.find("state");
  // The length is no secret: every attempt's state has the same length.
  return state != query.end() && state->second.size() == expected_state.size() &&
         CRYPTO_memcmp(state->second.data(), expected_state.data(), expected_state.size()) == 0;
}

// Looks only at which names are present, never at the value of `state`; telling attempts apart is
// left to carries_state().
std::string listener_answer(const QueryMap& query) {
  if (!completes_sign_in(query)) return answer("404 Not Found", "");
  return answer("200 OK", std::string(kPageHead) +
                              (query.contains("code") ? "Signed in. You can close this tab and return to Orvane."
                                                      : "Sign-in was not completed. You can close this tab.") +
                              kPageTail);
}

std::string earlier_attempt_answer() {
  return answer("400 Bad Request",
                std::string(kPageHead) +
                    "This sign-in page is from an earlier attempt. Start the sign-in again in Orvane." + kPageTail);
}

std::expected<std::string, CloudError> read_redirect(const QueryMap& query, std::string_view expected_state,
                                                     std::string_view label) {
  // The state comes first, so a redirect of another attempt can deliver neither a code nor an
  // error text.
  if (!carries_state(query, expected_state))
    return std::unexpected(CloudError::other("The sign-in response didn't match the request."));
  // An error outweighs a code that came with it. "access_denied" becomes Cancelled instead of a
  // failure with a message.
  if (auto error = query.find("error"); error != query.end()) {
    if (error->second == "access_denied") return std::unexpected(CloudError::of(CloudError::Kind::Cancelled));
    return std::unexpected(CloudError::other(std::string(label) + " sign-in failed (" + error->second + ")."));
  }
  if (auto code = query.find("code"); code != query.end()) return code->second;
  return std::unexpected(CloudError::other("The sign-in didn't return a code."));
}

}  // namespace orvane::cloudsync
