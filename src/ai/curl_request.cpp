#include "ai/curl_request.hpp"

#include <cstring>
#include <mutex>

#include "credentials/secret_buffer.hpp"
#include "lib/version.hpp"

namespace orvane::ai {

HeaderList::~HeaderList() {
  for (curl_slist* node = list_; node != nullptr; node = node->next)
    if (node->data != nullptr) credentials::cleanse(node->data, std::strlen(node->data));
  curl_slist_free_all(list_);
}

bool HeaderList::add(const std::string& header) {
  curl_slist* longer = curl_slist_append(list_, header.c_str());
  if (longer == nullptr) return false;
  list_ = longer;
  return true;
}

void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string user_agent() { return "Orvane/" + std::string(program_version()) + " (Linux)"; }

CurlRequest::CurlRequest(const std::string& url, std::string_view key, std::chrono::milliseconds timeout,
                         const std::vector<std::string>& extra_headers) {
  init_curl();
  easy_.reset(curl_easy_init());
  if (!easy_) return;
  // Built in one buffer, sized first so that no copy of the key is left behind by a reallocation.
  std::string authorization = "Authorization: Bearer ";
  authorization.reserve(authorization.size() + key.size());
  authorization.append(key);
  bool headers_made = headers_.add(authorization);
  credentials::cleanse(authorization.data(), authorization.capacity());
  for (const auto& header : extra_headers) headers_made = headers_made && headers_.add(header);
  if (!headers_made) return;

  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only the two schemes the endpoint rule lets through, and no redirects: the key goes to the
  // address the user gave and nowhere else.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // A service on this machine is reached directly, never through a proxy from the environment.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  ready_ = true;
}

std::string CurlRequest::error_text(CURLcode code) const {
  if (error_[0] != '\0') return std::string(error_);
  return curl_easy_strerror(code);
}

long CurlRequest::status() const {
  long status = 0;
  if (easy_) curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace orvane::ai
