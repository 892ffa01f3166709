#pragma once
// Test support: a loopback stand-in for the sign-in providers, serving Google's and Apple's key
// sets and Apple's token endpoint on 127.0.0.1.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace orvane::cloud::testing {

class FakeProvider {
 public:
  FakeProvider();
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  // http://127.0.0.1:PORT + path; the paths are /google/keys, /apple/keys and /apple/token.
  std::string url(const std::string& path) const;
  void set_keys(const std::string& provider, nlohmann::json key_set);
  // What /apple/token answers for a code (unknown codes get 400 invalid_grant).
  void answer_code(const std::string& code, int status, std::string body);
  // Every form posted to /apple/token.
  std::vector<std::map<std::string, std::string>> token_requests() const;
  int key_fetches() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json> keys_;
  std::map<std::string, std::pair<int, std::string>> codes_;
  std::vector<std::map<std::string, std::string>> token_requests_;
  int key_fetches_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace orvane::cloud::testing
