/*
 * Zeroes memory through OpenSSL; a null or zero-length buffer is left alone.
 */
#include "credentials/secret_buffer.hpp"

#include <openssl/crypto.h>

namespace orvane::credentials {

void cleanse(void* data, std::size_t size) {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace orvane::credentials
