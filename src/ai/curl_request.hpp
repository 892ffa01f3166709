#pragma once
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Request headers; every header is overwritten with zeros before it is freed, since one of them
// carries the API key.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList();
  // False when curl could not copy the header.
  bool add(const std::string& header);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// One request to the AI service: the URL, its headers and its time limit. The easy handle holds
// a pointer to the header list and the error buffer, so the object stays where it was made.
class CurlRequest {
 public:
  // `key` goes only into the Authorization header.
  CurlRequest(const std::string& url, std::string_view key, std::chrono::milliseconds timeout,
              const std::vector<std::string>& extra_headers = {});
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  CURL* easy() const { return easy_.get(); }
  // False when the handle or a header could not be made (out of memory).
  bool ready() const { return ready_; }
  // The client's text for a failed transfer: curl's detail when it gave one, else its code's text.
  std::string error_text(CURLcode code) const;
  long status() const;

 private:
  HeaderList headers_;
  EasyHandle easy_;
  char error_[CURL_ERROR_SIZE] = {};
  bool ready_ = false;
};

// The User-Agent of every request: "Orvane/<version> (Linux)".
std::string user_agent();

// Calls curl_global_init once per process.
void init_curl();

}  // namespace orvane::ai
