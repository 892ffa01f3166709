# What the Windows cross build holds (included by the top CMakeLists.txt instead of the native
# target set): the host libraries, each with its tests as .exe files for Wine, and the password
# helper's Windows question box. Those built on GTK (shell, the app) and the server are left out.
# OpenSSL's libcrypto and libcurl come from scripts/windows-deps.sh (Debian has no mingw-w64 build
# of either), built from Debian's sources into ORVANE_WINDOWS_DEPS.
find_package(Threads REQUIRED)

# The libraries on libcrypto and libcurl (vault, cloud, ssh's launch rules, ai, update) are part
# of the build only once those are there: scripts/windows-tests.sh builds them first, unless
# ORVANE_WINDOWS_FULL=0.
set(ORVANE_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build/win-deps/prefix CACHE PATH
    "libcrypto, libcurl and httplib.h built for Windows (scripts/windows-deps.sh)")
set(windows_deps_built ON)
foreach(dep lib/libcrypto.a lib/libcurl.a include/httplib.h)
  if(NOT EXISTS ${ORVANE_WINDOWS_DEPS}/${dep})
    set(windows_deps_built OFF)
  endif()
endforeach()
if(windows_deps_built)
  # The folder holds only these, so nothing else of the build machine reaches the Windows compiler.
  list(APPEND CMAKE_FIND_ROOT_PATH ${ORVANE_WINDOWS_DEPS})
  set(OPENSSL_ROOT_DIR ${ORVANE_WINDOWS_DEPS})
  set(OPENSSL_USE_STATIC_LIBS ON)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  # libcrypto's own calls into Windows.
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 advapi32 user32)
  # curl's makefile for mingw installs no CMake package: the static library with what it calls.
  add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
  set_target_properties(CURL::libcurl PROPERTIES
    IMPORTED_LOCATION ${ORVANE_WINDOWS_DEPS}/lib/libcurl.a
    INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_WINDOWS_DEPS}/include
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;secur32;bcrypt;advapi32")
  include(${PROJECT_SOURCE_DIR}/cmake/CppHttplib.cmake)
endif()

# nlohmann/json is header-only: the host's copy, through a folder holding only it, so that no
# other header of the build machine's /usr/include reaches the Windows compiler.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "The Windows build uses the host's nlohmann/json headers (nlohmann-json3-dev)")
endif()
set(cross_include ${PROJECT_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${cross_include})
file(CREATE_LINK /usr/include/nlohmann ${cross_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${cross_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(ORVANE_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's source package, built by the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(gtest_target gtest gtest_main gmock gmock_main)
    target_compile_options(${gtest_target} PRIVATE -Wno-error)
    if(NOT TARGET GTest::${gtest_target})
      add_library(GTest::${gtest_target} ALIAS ${gtest_target})
    endif()
  endforeach()
  # Every test program sees the POSIX calls its shared helpers make (mkdtemp, setenv).
  target_compile_options(gtest INTERFACE "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/windows_test_shims.h")
  include(GoogleTest)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/OrvaneHelpers.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/BuildInfo.cmake)

# Windows libraries the platform sources call.
link_libraries(bcrypt advapi32 shell32 ole32 uuid user32)

add_subdirectory(src/lib)
if(windows_deps_built)
  set(windows_subsystems pty profiles credentials vault cloud ssh ai update)
else()
  set(windows_subsystems pty profiles credentials ssh)
endif()
foreach(subsystem IN LISTS windows_subsystems)
  add_subdirectory(src/${subsystem})
endforeach()
