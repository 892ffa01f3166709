/*
 * Turns one request into one blocking libcurl transfer and gives back either a whole answer or a
 * failure with a sentence for the user. Each send builds its own easy handle, header list and
 * transfer record, so requests share only the client's settings and its abort flag. While
 * curl_easy_perform runs, libcurl calls back into the record to collect header lines and body and
 * to ask whether to stop. Afterwards the result code is sorted: size cap first, then timeout and
 * connection failures, then the general sentences.
 */
#include "cloud/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "credentials/secret_buffer.hpp"
#include "lib/host/device_word.hpp"
#include "lib/version.hpp"

namespace orvane::cloudsync {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// Header lines are wiped before they are freed: one of them carries the session token.
class Headers {
 public:
  Headers() = default;
  Headers(const Headers&) = delete;
  Headers& operator=(const Headers&) = delete;
  ~Headers() {
    for (curl_slist* node = list_; node != nullptr; node = node->next)
      if (node->data != nullptr) credentials::cleanse(node->data, std::strlen(node->data));
    curl_slist_free_all(list_);
  }
  // curl_slist_append copies the line, so the caller may wipe its own string afterwards. On
  // failure it returns null and leaves the old list intact; list_ is kept then, so the destructor
  // still wipes and frees it.
  bool add(const std::string& line) {
    curl_slist* longer = curl_slist_append(list_, line.c_str());
    if (longer == nullptr) return false;
    list_ = longer;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// The state the three callbacks share, handed to them as their user pointer. It must outlive
// curl_easy_perform, as must the client that owns the flag behind aborting.
struct Transfer {
  HttpAnswer answer;
  std::size_t max_body = 0;
  bool too_big = false;
  const std::atomic<bool>* aborting = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // A chunk that would pass the cap is refused whole: with a cap of 100 and 90 bytes kept, 10 more
  // fit but 20 do not. Returning 0 for a chunk with bytes in it makes libcurl end the transfer
  // with a mere write error, so too_big records the real cause.
  if (transfer->answer.body.size() + bytes > transfer->max_body) {
    transfer->too_big = true;
    return 0;
  }
  transfer->answer.body.append(data, bytes);
  return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // A new status line (after a 100 Continue) starts the header block again.
  std::string line(data, bytes);
  if (line.starts_with("HTTP/")) transfer->answer.header_lines.clear();
  // Lines past the 256th are dropped, yet their size is still returned, because any other count
  // would make libcurl fail the transfer.
  if (transfer->answer.header_lines.size() < 256) transfer->answer.header_lines.push_back(std::move(line));
  return bytes;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which transport_text words
// just as send does when the flag is already set at its start.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const Transfer*>(user);
  return transfer->aborting->load() ? 1 : 0;
}

// Later clients skip the global setup, and one constructed at the same moment on another thread
// waits until it is finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string transport_text(int curl_code, std::string_view detail) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_GOT_NOTHING: return "The sync service closed the connection without answering.";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return "The connection to the sync service broke off. Try again in a moment.";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING: return "The sync service sent an answer that isn't HTTP this program can read.";
    case CURLE_PEER_FAILED_VERIFICATION:
      return host::with_this_device("The sync service's certificate isn't trusted on ", ".");
    case CURLE_SSL_CONNECT_ERROR: return "Couldn't set up a secure connection to the sync service.";
    case CURLE_URL_MALFORMAT: return "The sync service's address isn't a valid URL.";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Couldn't reach the proxy server. Check the proxy settings.";
    case CURLE_ABORTED_BY_CALLBACK: return "The program is closing.";
    // Other codes fall through to the general sentence, with at most 120 bytes of the detail in
    // brackets. Timeouts and failed connections or host lookups don't come here from send, which
    // returns them as kinds of their own.
    default: break;
  }
  std::string text = "Couldn't talk to the sync service";
  if (!detail.empty()) {
    text += " (";
    text += detail.substr(0, 120);
    text += ")";
  }
  text += ".";
  return text;
}

std::string cloud_user_agent() { return "Orvane/" + std::string(program_version()) + " (Linux)"; }

HttpClient::HttpClient(std::string user_agent, std::chrono::milliseconds limit, std::size_t max_body)
    : user_agent_(std::move(user_agent)), limit_(limit), max_body_(max_body) {
  init_curl_once();
}

std::expected<HttpAnswer, TransportFailure> HttpClient::send(const HttpRequest& request) const {
  using Kind = TransportFailure::Kind;
  if (aborting_) return std::unexpected(TransportFailure{Kind::Other, "The program is closing."});
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  Headers headers;
  bool made = easy != nullptr;
  if (request.bearer) {
    std::string authorization = "Authorization: Bearer ";
    // Reserving the full length first keeps append from reallocating, which would leave a piece of
    // the token in freed memory that the cleanse below can't reach.
    authorization.reserve(authorization.size() + request.bearer->size());
    authorization.append(*request.bearer);
    made = made && headers.add(authorization);
    credentials::cleanse(authorization.data(), authorization.capacity());
  }
  for (const auto& line : request.headers) made = made && headers.add(line);
  // No body: curl must not add "Expect" or a form content type of its own.
  made = made && headers.add("Expect:");
  if (!made) return std::unexpected(TransportFailure{Kind::Other, "out of memory"});

  Transfer transfer;
  transfer.max_body = max_body_;
  transfer.aborting = &aborting_;
  char error[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent_.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  // A request can shorten the client's limit but not extend it: with 30 s for the client, 2 s
  // gives 2 s and 60 s gives 30 s. Limits must be above zero, since libcurl takes 0 to mean no
  // limit.
  const auto limit = request.limit ? std::min(*request.limit, limit_) : limit_;
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  // Keeps libcurl from using signals for its timeouts, which don't suit a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  // libcurl leaves its progress callback uncalled by default; without this line abort_all could
  // not stop a transfer under way.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  // Replaces only the method word. Whether a body is sent follows from the options below, so a PUT
  // goes out as libcurl's POST with another name.
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "GET") curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  if (request.body) {
    // libcurl keeps this pointer without copying, so the request's body must stay unchanged until
    // the transfer ends. The explicit size lets it hold null bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  } else if (request.method != "GET") {
    // An empty body with size 0 is stated outright, so that a POST without a body doesn't make
    // libcurl look for data from a read callback.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    if (transfer.too_big)
      return std::unexpected(TransportFailure{Kind::Other, "The sync service sent more than this program accepts."});
    // The buffer starts out empty, so an empty one here means libcurl left no specific text and
    // its general one for the code is used.
    const std::string detail = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected(TransportFailure{Kind::TimedOut, detail});
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST)
      return std::unexpected(TransportFailure{Kind::CouldNotConnect, detail});
    return std::unexpected(TransportFailure{Kind::Other, transport_text(code, detail)});
  }
  // An HTTP error status such as 404 or 409 arrives here too: it is a whole answer, and judging it
  // is left to the caller.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
  return std::move(transfer.answer);
}

}  // namespace orvane::cloudsync
