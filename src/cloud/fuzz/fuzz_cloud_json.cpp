// cloud.json: any bytes give a record (the defaults at worst), and what is written reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/service_answers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::cloudsync;
  const Persisted read = read_persisted(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!(read_persisted(write_persisted(read)) == read)) std::abort();
  return 0;
}
