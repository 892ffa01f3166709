/*
 * Fetches the update description, downloads the offered file and passes a downloaded file on to be
 * installed. Both requests go through one GET routine that handles redirects itself, so that each
 * address is checked before it is contacted. Bodies are streamed to a sink supplied by the caller;
 * a sink that refuses a piece first writes its reason into a string that the request reads
 * afterwards. A download is kept only once its size and signature have passed, and install_update
 * checks neither again, so it relies on being given the path that download_update returned.
 */
#include "update/update_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "update/download_file.hpp"
#include "update/program_swap.hpp"

namespace orvane::update {

namespace {

constexpr int kMaxRedirects = 5;
using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

struct Response {
  long status = 0;
  std::string location;  // the redirect target, when there is one
};

// Why a transfer failed. Once the service has answered (a status, or a body cut short), it was
// reached: the transfer broke off on the way rather than never starting.
std::string transfer_error_text(CURLcode code, long status) {
  // A receive error with status 200 reads as broken off, the same error with status 0 as a service
  // that couldn't be reached.
  const bool answered = status > 0 || code == CURLE_PARTIAL_FILE;
  const bool broke_off = code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
                         code == CURLE_GOT_NOTHING || code == CURLE_HTTP2 || code == CURLE_HTTP2_STREAM;
  if (answered && broke_off) return "The update download broke off. Try again later.";
  if (answered) return std::string("The update download failed: ") + curl_easy_strerror(code);
  return std::string("The update service couldn't be reached: ") + curl_easy_strerror(code);
}

// One GET without following redirects. `sink` takes the body and returns false to stop.
std::expected<Response, std::string> get_once(const std::string& url, std::chrono::milliseconds limit,
                                              const std::function<bool(std::string_view)>& sink,
                                              const std::function<void(std::optional<std::uint64_t>)>& on_headers,
                                              const std::function<bool()>& cancelled, std::string* stop_reason) {
  Curl curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected("The updater couldn't start a download.");
  // Lives on this stack frame and is handed to libcurl by address, which works because
  // curl_easy_perform returns only when the transfer is over.
  struct Context {
    const std::function<bool(std::string_view)>* sink;
    const std::function<void(std::optional<std::uint64_t>)>* on_headers;
    CURL* curl;
    bool headers_told = false;
  } context{&sink, &on_headers, curl.get()};
  // The plus turns the lambda into a plain function pointer; curl_easy_setopt is variadic and
  // would not convert it.
  auto write = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* c = static_cast<Context*>(user);
    long status = 0;
    curl_easy_getinfo(c->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) return size * count;  // a redirect's body is not the content
    // Runs with the first piece of a body outside the 3xx range, at most once per request; a
    // response with an empty body never reports its headers.
    if (!c->headers_told && *c->on_headers) {
      c->headers_told = true;
      // libcurl gives -1 when the length isn't known, which is passed on as nullopt rather than as
      // a huge unsigned number.
      curl_off_t length = -1;
      curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      (*c->on_headers)(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
    }
    // Returning a count other than the one received makes libcurl end the transfer with
    // CURLE_WRITE_ERROR.
    return (*c->sink)(std::string_view(data, size * count)) ? size * count : 0;
  };
  // A nonzero result aborts the transfer with CURLE_ABORTED_BY_CALLBACK. An empty function means
  // that the request can't be cancelled.
  auto progress = +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
    const auto* cancel = static_cast<const std::function<bool()>*>(user);
    return (*cancel && (*cancel)()) ? 1 : 0;
  };
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer has to come back to get, which checks the target before anything is sent there.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which don't mix with threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Connecting gets at most 15 seconds: a limit of one hour gives 15000 ms here, a limit of 5
  // seconds gives 5000.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(limit.count(), 15000)));
  // Bounds the whole transfer, body included, but for this request alone; each redirect starts
  // again with the full limit.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Orvane updater");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &context);
  // The progress callback, and with it cancelling, works only while this option is off.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &cancelled);
  CURLcode code = curl_easy_perform(h);
  Response response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  // Comes before the general error text so that the sink's own reason is what the user sees.
  if (code == CURLE_WRITE_ERROR && stop_reason && !stop_reason->empty()) return std::unexpected(*stop_reason);
  if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected("The download was stopped.");
  if (code == CURLE_OPERATION_TIMEDOUT) return std::unexpected("The update service didn't answer in time.");
  if (code != CURLE_OK) return std::unexpected(transfer_error_text(code, response.status));
  if (response.status >= 300 && response.status < 400) {
    char* location = nullptr;
    // libcurl gives the target as an absolute URL, also for a relative Location header. The string
    // belongs to the handle, so it is copied before the handle is freed.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (location) response.location = location;
  }
  return response;
}

// GET with redirects followed by hand, each target checked.
std::expected<long, std::string> get(std::string url, std::chrono::milliseconds limit,
                                     const std::function<bool(std::string_view)>& sink,
                                     const std::function<void(std::optional<std::uint64_t>)>& on_headers,
                                     const std::function<bool()>& cancelled, std::string* stop_reason) {
  // Hops 0 to 5 make up to six requests, so five redirects are followed and a sixth ends in the
  // error below the loop.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    if (!is_allowed_update_url(url))
      return std::unexpected("The update's address isn't a secure (HTTPS) one, so it wasn't used.");
    auto response = get_once(url, limit, sink, on_headers, cancelled, stop_reason);
    if (!response) return std::unexpected(response.error());
    if (response->status < 300 || response->status >= 400) return response->status;
    if (response->location.empty()) return std::unexpected("The update service sent a redirect without an address.");
    url = response->location;
  }
  return std::unexpected("The update service redirected too many times.");
}

}  // namespace

std::expected<std::optional<UpdateOffer>, std::string> check_for_update(std::string_view check_url,
                                                                        std::string_view running,
                                                                        std::chrono::milliseconds limit) {
  std::string body;
  std::string too_large = "The update service sent something that isn't an update description (it is too large).";
  std::string stop_reason;
  auto sink = [&](std::string_view piece) {
    // Tested before appending, so the body in memory never grows past kMaxFeedBytes, whatever
    // length the service declares.
    if (body.size() + piece.size() > kMaxFeedBytes) {
      stop_reason = too_large;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto status = get(std::string(check_url), limit, sink, {}, {}, &stop_reason);
  if (!status) return std::unexpected(status.error());
  // No content means that there is nothing to offer, which is a success with an empty optional and
  // not a failure.
  if (*status == 204) return std::optional<UpdateOffer>();
  if (*status != 200)
    return std::unexpected("The update service answered with status " + std::to_string(*status) + ".");
  auto offer = parse_update_feed(body, running);
  if (!offer) return std::unexpected(offer.error());
  return std::optional<UpdateOffer>(std::move(*offer));
}

std::expected<std::filesystem::path, std::string> download_update(const UpdateOffer& offer, const MinisignKey& key,
                                                                  const std::filesystem::path& folder,
                                                                  const DownloadEvents& events) {
  // Parsed before the file is created, so a malformed signature costs no download, and because the
  // sink needs to know whether to hash.
  auto signature = parse_minisign_signature(offer.signature);
  if (!signature) return std::unexpected(signature.error());
  auto file = DownloadFile::create(folder);
  if (!file) return std::unexpected("The update can't be saved next to the program: " + file.error());
  // On any failure the file is removed as `file` goes.
  auto fail = [](std::string reason) -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::move(reason));
  };

  Blake2bStream digest;
  std::uint64_t received = 0;
  std::string stop_reason;
  auto sink = [&](std::string_view piece) {
    // Keeps received at or below offer.size. With 1000 bytes announced and 990 received, a piece
    // of 20 is refused whole and none of it is written.
    if (received + piece.size() > offer.size) {
      stop_reason = "The download is larger than the update service announced.";
      return false;
    }
    if (auto written = file->write(piece); !written) {
      stop_reason = "The update couldn't be saved: " + written.error();
      return false;
    }
    received += piece.size();
    // Hashing along the way spares the prehashed form a second pass over the file.
    if (signature->prehashed) digest.update(piece);
    if (events.progress) events.progress(piece.size());
    return true;
  };
  auto on_headers = [&](std::optional<std::uint64_t> total) {
    if (events.started) events.started(total);
  };
  auto status = get(offer.url, std::chrono::hours(1), sink, on_headers, events.cancelled, &stop_reason);
  if (!status) return fail(status.error());
  if (*status != 200)
    return fail("The update service answered the download with status " + std::to_string(*status) + ".");
  // The sink has already refused anything larger, so a difference here can only mean too few
  // bytes.
  if (received != offer.size) return fail("The download is shorter than the update service announced.");
  if (auto flushed = file->flush(); !flushed) return fail("The update couldn't be saved: " + flushed.error());
  // Held in a variable of its own because SignedData only views it during the check.
  std::string hashed = signature->prehashed ? digest.finish() : std::string();
  // A legacy signature covers the file itself: read it back from the disk, not from the heap.
  std::string_view bytes;
  if (!signature->prehashed) {
    // The view is readable only while the file is open, so the check has to finish before keep
    // closes it.
    auto on_disk = file->read_back(received);
    if (!on_disk) return fail("The update couldn't be read back: " + on_disk.error());
    bytes = *on_disk;
  }
  auto verified = verify_minisign(key, *signature, SignedData{bytes, hashed});
  if (!verified) return fail(verified.error());
  // Reached only after verification; each earlier return destroys the file object, which deletes
  // the download.
  return file->keep();
}

std::expected<void, std::string> install_update(const std::filesystem::path& downloaded,
                                                const std::filesystem::path& program) {
  return replace_program(downloaded, program);
}

}  // namespace orvane::update
