#include "shell/page_extension/memory_release.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace orvane::shell {
namespace {

// The next decimal field of `text`, skipping the blanks before it.
std::optional<std::size_t> next_field(std::string_view& text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  text.remove_prefix(start);
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::optional<std::size_t> anonymous_resident_bytes(std::string_view statm, std::size_t page_size) {
  // size resident shared text lib data dirty, in pages
  auto size = next_field(statm);
  auto resident = next_field(statm);
  auto shared = next_field(statm);
  if (!size || !resident || !shared || *shared > *resident) return std::nullopt;
  std::size_t pages = *resident - *shared;
  if (page_size != 0 && pages > SIZE_MAX / page_size) return std::nullopt;
  return pages * page_size;
}

bool ReleaseSchedule::due(std::size_t size) {
  if (!base_ || size < *base_) {
    // The first measure, or the process shrank (a closed terminal's pages went back): grow from here.
    base_ = size;
    return false;
  }
  return size - *base_ >= margin_;
}

}  // namespace orvane::shell
