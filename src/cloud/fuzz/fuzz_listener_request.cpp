// What a browser (or anything else on this machine) sends the sign-in listener: any bytes give a
// query map and one well-formed answer whose Content-Length is its body's length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cloud/redirect_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::cloudsync;
  const QueryMap query = request_query(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string answer = listener_answer(query);
  const auto head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) std::abort();
  const std::string length = "Content-Length: " + std::to_string(answer.size() - head_end - 4) + "\r\n";
  if (answer.find(length) == std::string::npos) std::abort();
  [[maybe_unused]] auto code = read_redirect(query, "expected-state", "Google");
  return 0;
}
