#pragma once
// When the web process should give back what its engine keeps beyond the live pages: compiled
// code, caches and free pages (see garbage_collection.cpp). Pure logic, so that it can be tested
// outside the web process.
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::shell {

// The process's resident pages that no file backs (its heaps, mostly), in bytes, from the text of
// /proc/self/statm: resident less shared. Reading it costs next to nothing, unlike a walk of the
// process's mappings. Nothing when the text is not of that form.
std::optional<std::size_t> anonymous_resident_bytes(std::string_view statm, std::size_t page_size);

// Decides, before each collection, whether a release is due: when the process has grown by
// `margin` bytes since the last release (or since it was first measured, or since it last shrank).
// A process whose live pages grow is released at most once per margin of growth, since each
// release measures anew.
class ReleaseSchedule {
 public:
  explicit ReleaseSchedule(std::size_t margin) : margin_(margin) {}

  // With the process's size now: whether to release.
  bool due(std::size_t size);
  // With its size after the release.
  void released(std::size_t size) { base_ = size; }

 private:
  std::size_t margin_;
  std::optional<std::size_t> base_;
};

}  // namespace orvane::shell
