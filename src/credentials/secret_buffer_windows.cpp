/*
 * Zeroes memory through the Windows API, skipping null or zero-length buffers.
 */
#include <windows.h>

#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

void cleanse(void* data, std::size_t size) {
  if (data != nullptr && size != 0) ::SecureZeroMemory(data, size);
}

}  // namespace orvane::credentials
