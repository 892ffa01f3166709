// The download's file on Windows. A name is taken with CREATE_NEW, so an existing file (or a link
// someone placed there) is never opened; the file inherits the program folder's access list.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "update/download_file.hpp"

namespace orvane::update {
namespace {

// The system's text for an error code, in UTF-8 and without FormatMessageW's line break.
std::string error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide(text ? text : L"", length);
  if (text) ::LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  if (wide.empty()) return "Windows error code " + std::to_string(code);
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace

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
DownloadFile::DownloadFile(DownloadFile&&) noexcept = default;

DownloadFile::~DownloadFile() {
  if (!handles_) return;
  handles_->close();
  if (!handles_->kept) ::DeleteFileW(handles_->path.c_str());
}

std::expected<DownloadFile, std::string> DownloadFile::create(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = L".orvane-update-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
    auto handles = std::make_unique<Handles>();
    handles->path = folder / name;
    handles->file = ::CreateFileW(handles->path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handles->file != INVALID_HANDLE_VALUE) return DownloadFile(std::move(handles));
    if (::GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_error_text());
  }
  return std::unexpected(error_text(ERROR_FILE_EXISTS));
}

std::expected<void, std::string> DownloadFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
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
  if (size == 0) return std::string_view();
  handles_->mapping = ::CreateFileMappingW(handles_->file, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                                           static_cast<DWORD>(size), nullptr);
  if (!handles_->mapping) return std::unexpected(last_error_text());
  handles_->view = ::MapViewOfFile(handles_->mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  if (!handles_->view) return std::unexpected(last_error_text());
  return std::string_view(static_cast<const char*>(handles_->view), size);
}

std::filesystem::path DownloadFile::keep() {
  handles_->close();
  handles_->kept = true;
  return handles_->path;
}

std::expected<void, std::string> replace_program(const std::filesystem::path& downloaded,
                                                 const std::filesystem::path& program) {
  if (::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return std::unexpected("The program to update isn't there: " + last_error_text());
  // One rename within the folder, on the disk before it returns.
  if (!::MoveFileExW(downloaded.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected("The update couldn't replace the program: " + last_error_text());
  return {};
}

}  // namespace orvane::update
