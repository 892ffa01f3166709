/* The few POSIX calls the shared test helpers and tests make, for their Windows builds (forced in
   ahead of every test source by windows-targets.cmake; the libraries never see it). */
#pragma once
#ifdef __cplusplus
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <io.h>

/* A new folder from a pattern ending in XXXXXX, or null (as mkdtemp). */
inline char* mkdtemp(char* pattern) {
  const std::size_t length = std::strlen(pattern);
  if (length < 6) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::memcpy(pattern + length - 6, "XXXXXX", 6);
    if (_mktemp_s(pattern, length + 1) != 0) return nullptr;
    if (_mkdir(pattern) == 0) return pattern;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

/* Windows has no user ids; as for root, file permissions don't keep the tests out. */
inline unsigned geteuid() { return 0; }
#endif
