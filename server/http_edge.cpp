/*
 * Puts a cpp-httplib server in front of CloudService. The constructor picks the TLS or plain
 * server and installs the hooks; bind() must then succeed before run() can serve. Accepted
 * connections go through BoundedPool to a worker, where a request passes the header and length
 * checks, is converted to a Request, handled by the service and written back from its Reply.
 * Errors that leave the body empty are filled in by the error handler.
 */
#include "http_edge.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "request_rules.hpp"

namespace orvane::cloud {
namespace {

// Connections wait here for a worker; when the queue is full the accepting thread waits too, so
// further clients wait in the kernel's listen backlog instead of in memory.
class BoundedPool final : public httplib::TaskQueue {
 public:
  // Both values are raised to at least 1: with no capacity enqueue() would wait until shutdown,
  // and with no threads nothing would run the jobs. The threads start in the body, when stopping_,
  // declared after workers_, is already initialised.
  BoundedPool(std::size_t threads, std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) workers_.emplace_back([this] { work(); });
  }
  // shutdown() must have joined the workers by now, since destroying a joinable std::thread
  // terminates the process.
  ~BoundedPool() override = default;
  BoundedPool(const BoundedPool&) = delete;
  BoundedPool& operator=(const BoundedPool&) = delete;

  void enqueue(std::function<void()> task) override {
    std::unique_lock lock(mutex_);
    // stopping_ is part of the condition so that a caller blocked on a full queue wakes at
    // shutdown, when room may not come.
    has_room_.wait(lock, [&] { return jobs_.size() < capacity_ || stopping_; });
    if (stopping_) return;
    jobs_.push_back(std::move(task));
    has_job_.notify_one();
  }

  void shutdown() override {
    {
      // Setting the flag under the mutex keeps a thread that has just checked its condition, but
      // isn't asleep yet, from missing the notification.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    has_job_.notify_all();
    has_room_.notify_all();
    // Returns once the queue is drained and the running tasks have ended. Call it once: joining a
    // thread again throws.
    for (auto& worker : workers_) worker.join();
  }

 private:
  void work() {
    for (;;) {
      // Declared outside the locked block so that the job outlives the lock and runs without it;
      // otherwise one slow connection would hold up the other workers and enqueue().
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        has_job_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        // Connections already accepted are still served when stopping.
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      has_room_.notify_one();
      task();
    }
  }

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable has_job_;
  std::condition_variable has_room_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

// cpp-httplib listens with a backlog of 5, which drops connections when a few dozen clients arrive
// at once; listen() again on the bound socket widens it.
template <typename Base>
class WideBacklog final : public Base {
 public:
  using Base::Base;
  // svr_sock_ is a protected member of httplib::Server, hence the derived class. Before a bind it
  // is INVALID_SOCKET and the call does nothing.
  void widen_backlog(int backlog) {
    if (this->svr_sock_ != INVALID_SOCKET) ::listen(this->svr_sock_, backlog);
  }
};
using PlainServer = WideBacklog<httplib::Server>;
using TlsServer = WideBacklog<httplib::SSLServer>;

// The two wrappers share no base that has widen_backlog, so the concrete type is recovered from
// the base reference.
void widen_backlog(httplib::Server& server, int backlog) {
  if (auto* tls = dynamic_cast<TlsServer*>(&server)) {
    tls->widen_backlog(backlog);
  } else if (auto* plain = dynamic_cast<PlainServer*>(&server)) {
    plain->widen_backlog(backlog);
  }
}

std::string lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

Request to_request(const httplib::Request& req) {
  Request request{req.method, req.path, {}, req.body};
  for (const auto& [name, value] : req.headers) {
    // Names are lower-cased so that lookups needn't care about case. A name that occurs twice,
    // such as "Accept" and "accept", ends up as one entry with its values joined by a comma.
    auto [it, inserted] = request.headers.emplace(lower(name), value);
    if (!inserted) it->second += ", " + value;
  }
  return request;
}

void write_reply(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  // An empty content type leaves the body unset, even if the reply has one; with an error status,
  // fill_error then supplies the JSON.
  if (!reply.content_type.empty()) res.set_content(reply.body, reply.content_type);
}

// The body limit of a request, by where it goes.
std::size_t body_limit(const httplib::Request& req, std::size_t max_vault) {
  return req.method == "PUT" && req.path == "/vault" ? max_vault : kMaxSmallBodyBytes;
}

std::string_view status_text(int status) {
  switch (status) {
    case 400: return "The request is malformed.";
    case 404: return "Not found.";
    case 413: return "The request body is too large.";
    case 414: return "The request line is too long.";
    case 431: return "The request headers are too large.";
    default: return status >= 500 ? "The service failed. Try again later." : "The request was refused.";
  }
}

constexpr int kListenBacklog = 1024;

}  // namespace

HttpEdge::HttpEdge(CloudService& service, EdgeOptions options) : service_(service), options_(std::move(options)) {
  // One of the two paths is enough to choose TLS, so a forgotten key or certificate fails in
  // is_valid() instead of silently serving plain HTTP.
  if (!options_.cert_file.empty() || !options_.key_file.empty()) {
    auto tls = std::make_unique<TlsServer>(options_.cert_file.c_str(), options_.key_file.c_str());
    if (!tls->is_valid()) throw std::runtime_error("Couldn't load the certificate and key for HTTPS.");
    server_ = std::move(tls);
  } else {
    server_ = std::make_unique<PlainServer>();
  }
  auto& server = *server_;
  const auto threads = options_.threads;
  const auto backlog = options_.backlog;
  // httplib calls this when it starts listening and owns the pool it gets; it calls shutdown() on
  // it when the accept loop ends.
  server.new_task_queue = [threads, backlog] { return new BoundedPool(threads, backlog); };
  server.set_read_timeout(options_.timeout);
  server.set_write_timeout(options_.timeout);
  server.set_keep_alive_timeout(options_.timeout.count());
  // A worker stays with its connection across keep-alive requests, so this count and the idle
  // timeout above limit how long one client can occupy it.
  server.set_keep_alive_max_count(100);
  const std::size_t max_vault = service_.settings().max_vault_bytes;
  // Chunked bodies are cut at the largest limit; the handlers check their own below it.
  server.set_payload_max_length(std::max(max_vault, kMaxSmallBodyBytes));

  server.set_pre_routing_handler([max_vault](const httplib::Request& req, httplib::Response& res) {
    std::size_t header_bytes = 0;
    // The 4 stands for the colon, the space and the line end: "Host" with a 9-character value
    // counts as 17. Both limits are inclusive, so 64 headers pass and 65 get a 431.
    for (const auto& [name, value] : req.headers) header_bytes += name.size() + value.size() + 4;
    if (req.headers.size() > kMaxHeaderCount || header_bytes > kMaxHeaderBytes) {
      write_reply(error_reply(431, status_text(431)), res);
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Refused before the body is read.
    if (req.has_header("Content-Length") &&
        req.get_header_value<std::uint64_t>("Content-Length") > body_limit(req, max_vault)) {
      write_reply(error_reply(413, status_text(413)), res);
      // The body is still unread on the socket; on a connection kept open its bytes would be taken
      // for the next request.
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const auto handler = [this, max_vault](const httplib::Request& req, httplib::Response& res) {
    // A chunked request has no Content-Length and so gets past the earlier check. Its body can be
    // as large as the server-wide maximum, which for a route other than PUT /vault may exceed the
    // limit.
    if (req.body.size() > body_limit(req, max_vault)) {
      write_reply(error_reply(413, status_text(413)), res);
      return;
    }
    write_reply(service_.handle(to_request(req)), res);
  };
  // The patterns match every path, so telling paths apart, and answering unknown ones, is left to
  // service_.handle().
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  server.Options(".*", handler);

  // httplib's own refusals (a malformed request, a body over the limit) get the JSON body too.
  const httplib::Server::HandlerWithResponse fill_error = [](const httplib::Request&, httplib::Response& res) {
    // A refusal written by write_reply already has its body and is kept as it is.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(error_body(status_text(res.status)), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(fill_error);
  // The client gets a fixed text; what the exception says isn't passed on.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
    write_reply(error_reply(500, status_text(500)), res);
  });
  if (options_.log) {
    // Workers log concurrently, so the lock keeps lines whole. It sits in a shared_ptr because a
    // std::function must be copyable and a mutex isn't.
    auto log_mutex = std::make_shared<std::mutex>();
    std::ostream* log = options_.log;
    server.set_logger([log, log_mutex](const httplib::Request& req, const httplib::Response& res) {
      std::lock_guard lock(*log_mutex);
      *log << req.remote_addr << ' ' << req.method << ' ' << req.path << ' ' << res.status << '\n' << std::flush;
    });
  }
}

// Defined here because the header only forward-declares httplib::Server, and unique_ptr needs the
// complete type to delete it.
HttpEdge::~HttpEdge() = default;

int HttpEdge::bind() {
  const int port = options_.port == 0                                    ? server_->bind_to_any_port(options_.host)
                   : server_->bind_to_port(options_.host, options_.port) ? options_.port
                                                                         : -1;
  // Has to follow the bind, which creates the socket that listen() is called on again.
  if (port > 0) widen_backlog(*server_, kListenBacklog);
  return port;
}

bool HttpEdge::run() { return server_->listen_after_bind(); }

bool HttpEdge::running() const { return server_->is_running(); }

void HttpEdge::stop() { server_->stop(); }

}  // namespace orvane::cloud
