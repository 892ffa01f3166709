/*
 * Runs an HTTP server on its own thread and answers from tables that the test fills in. Handlers
 * and test-side methods meet at mutex_, which guards the key sets, the code answers and the
 * recorded requests. The constructor returns with the port bound, so url() works at once, and key
 * sets or codes can be added while the server runs.
 */
#include "testing/fake_provider.hpp"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "request_rules.hpp"

namespace orvane::cloud::testing {

FakeProvider::FakeProvider() : server_(std::make_unique<httplib::Server>()) {
  server_->Get("/(google|apple)/keys", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++key_fetches_;
    // A provider without a key set gets an empty one with status 200, not an error.
    const auto it = keys_.find(req.matches[1]);
    res.set_content(it == keys_.end() ? R"({"keys":[]})" : it->second.dump(), "application/json");
  });
  server_->Post("/apple/token", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    auto form = parse_form(req.body);
    token_requests_.push_back(form);
    // The operator[] adds an empty "code" when the form has none, so the form was recorded before
    // this lookup, exactly as sent.
    const auto it = codes_.find(form["code"]);
    if (it == codes_.end()) {
      res.status = 400;
      res.set_content(R"({"error":"invalid_grant"})", "application/json");
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/json");
    codes_.erase(it);  // codes are single-use
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake provider could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the server runs would be lost and the destructor would wait forever.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeProvider::~FakeProvider() {
  // The stop ends listen_after_bind, which lets the join return; destroying a thread that is still
  // joinable would terminate the process.
  server_->stop();
  thread_.join();
}

std::string FakeProvider::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeProvider::set_keys(const std::string& provider, nlohmann::json key_set) {
  std::lock_guard lock(mutex_);
  keys_[provider] = std::move(key_set);
}

void FakeProvider::answer_code(const std::string& code, int status, std::string body) {
  std::lock_guard lock(mutex_);
  codes_[code] = {status, std::move(body)};
}

std::vector<std::map<std::string, std::string>> FakeProvider::token_requests() const {
  std::lock_guard lock(mutex_);
  return token_requests_;
}

int FakeProvider::key_fetches() const {
  std::lock_guard lock(mutex_);
  return key_fetches_;
}

}  // namespace orvane::cloud::testing
