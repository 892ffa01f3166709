// The bodies of the service's refusals and of an upload's answer: a 409's cloud head, the version
// and the error text, from any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/service_answers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::cloudsync;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  [[maybe_unused]] auto head = read_conflict(body);
  [[maybe_unused]] auto version = version_member(body);
  [[maybe_unused]] auto message = error_member(body);
  return 0;
}
