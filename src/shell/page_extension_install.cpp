#include "shell/page_extension_install.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <cstdio>

#include "lib/files/atomic_write.hpp"
#include "lib/files/private_folder.hpp"
#include "lib/files/read_file.hpp"

extern "C" void orvane_page_extension_register_resource(void);

namespace orvane::shell {

namespace {

constexpr char kModulePath[] = "/app/orvane/page-extension/orvane-page.so";
constexpr char kModuleName[] = "orvane-page.so";

// FNV-1a: a name for one build's bytes, not a check against anyone.
std::uint64_t content_hash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

std::expected<void, std::string> ensure_private(const std::filesystem::path& dir, files::FolderAccess access) {
  auto ok = files::ensure_private_folder(dir, access);
  if (ok) return {};
  return std::unexpected(files::private_folder_error_text(dir, ok.error()));
}

}  // namespace

std::filesystem::path page_extension_folder(const std::filesystem::path& runtime, std::string_view module) {
  char name[40];
  std::snprintf(name, sizeof name, "page-extension-%016llx", static_cast<unsigned long long>(content_hash(module)));
  return runtime / name;
}

std::expected<std::filesystem::path, std::string> install_page_extension(const std::filesystem::path& runtime) {
  static const bool registered = (orvane_page_extension_register_resource(), true);
  (void)registered;
  GBytes* bytes = g_resources_lookup_data(kModulePath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return std::unexpected("the page extension is missing from the executable");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view module(data, size);
  const auto folder = page_extension_folder(runtime, module);
  std::expected<void, std::string> written = ensure_private(runtime, files::FolderAccess::OthersMayRead);
  if (written) written = ensure_private(folder, files::FolderAccess::OwnerOnly);
  if (written) {
    auto existing = files::read_file(folder / kModuleName, files::Links::Refuse);
    if (!existing || !*existing || **existing != module)
      written = files::write_file_atomic(folder / kModuleName, module);
  }
  g_bytes_unref(bytes);
  if (!written) return std::unexpected(written.error());
  return folder;
}

}  // namespace orvane::shell
