/*
 * Publishes the version through one atomic pointer that is set at most once and never freed, so
 * the views handed out stay valid.
 */
#include "lib/version.hpp"

#include <atomic>
#include <string>

namespace orvane {
namespace {
std::atomic<const std::string*> g_version{nullptr};
}

bool record_version(std::string_view version) {
  auto* fresh = new std::string(version);
  const std::string* expected = nullptr;
  if (g_version.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  // Another call stored its string first, so this copy was never published.
  delete fresh;
  return false;
}

std::string_view program_version() {
  const std::string* v = g_version.load(std::memory_order_acquire);
  return v ? std::string_view(*v) : kUnrecordedVersion;
}

}  // namespace orvane
