// The sign-in exchange's answer: any bytes give a session record or a reader's text, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/service_answers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::cloudsync;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto result = read_sign_in_result(body);
  if (!result && result.error().empty()) std::abort();
  [[maybe_unused]] auto id_token = id_token_member(body);
  return 0;
}
