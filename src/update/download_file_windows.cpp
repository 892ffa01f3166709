// The download's file on Windows. A name is taken with CREATE_NEW, so an existing file (or a link
// someone placed there) is never opened; the file inherits the program folder's access list.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "update/download_file.hpp"
#include "update/windows_error_text.hpp"

namespace orvane::update {

// Each of the three resources has its own empty value: CreateFileW reports failure as
// INVALID_HANDLE_VALUE, while the mapping and the view fail as null.
struct DownloadFile::Handles {
  std::filesystem::path path;
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mapping = nullptr;
  const void* view = nullptr;
  bool kept = false;

  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() { close(); }
  // Releases in reverse order of creation and resets each member, so a second call does nothing.
  // That matters because keep() and both destructors can all reach it.
  void close() {
    if (view) ::UnmapViewOfFile(view);
    view = nullptr;
    if (mapping) ::CloseHandle(mapping);
    mapping = nullptr;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
};

DownloadFile::DownloadFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
// A moved-from object holds null handles_, so its destructor returns early and one object alone
// deletes the file.
DownloadFile::DownloadFile(DownloadFile&&) noexcept = default;

DownloadFile::~DownloadFile() {
  if (!handles_) return;
  // The file was opened without sharing, so DeleteFileW would fail while this handle is still
  // open.
  handles_->close();
  if (!handles_->kept) ::DeleteFileW(handles_->path.c_str());
}

std::expected<DownloadFile, std::string> DownloadFile::create(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter separates names made in one process within the same tick, and the process id
    // separates processes.
    const std::wstring name = L".orvane-update-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
    auto handles = std::make_unique<Handles>();
    handles->path = folder / name;
    handles->file = ::CreateFileW(handles->path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handles->file != INVALID_HANDLE_VALUE) return DownloadFile(std::move(handles));
    // Only a taken name is worth another attempt. No DownloadFile exists yet, so the file that
    // owns the name isn't deleted.
    if (::GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_error_text());
  }
  return std::unexpected(error_text(ERROR_FILE_EXISTS));
}

std::expected<void, std::string> DownloadFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so 3 GiB goes out as three pieces of 1 GiB.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    // A success that wrote nothing counts as a failure, or the loop would never end.
    if (!::WriteFile(handles_->file, bytes.data(), piece, &written, nullptr) || written == 0)
      return std::unexpected(last_error_text());
    bytes.remove_prefix(written);
  }
  return {};
}

std::expected<void, std::string> DownloadFile::flush() {
  if (!::FlushFileBuffers(handles_->file)) return std::unexpected(last_error_text());
  return {};
}

std::expected<std::string_view, std::string> DownloadFile::read_back(std::uint64_t size) {
  // Windows refuses to map an empty file.
  if (size == 0) return std::string_view();
  // The size is passed as two halves: 5 GiB gives high 1 and low 0x40000000. A read-only mapping
  // can't grow the file, so a size beyond its end fails.
  handles_->mapping = ::CreateFileMappingW(handles_->file, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                                           static_cast<DWORD>(size), nullptr);
  if (!handles_->mapping) return std::unexpected(last_error_text());
  handles_->view = ::MapViewOfFile(handles_->mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  if (!handles_->view) return std::unexpected(last_error_text());
  // The text points into the mapping and is valid until keep() or destruction.
  return std::string_view(static_cast<const char*>(handles_->view), size);
}

std::filesystem::path DownloadFile::keep() {
  handles_->close();
  handles_->kept = true;
  return handles_->path;
}

}  // namespace orvane::update
