# What the Windows cross build holds (included by the top CMakeLists.txt instead of the native
# target set): the host libraries that need nothing beyond Windows itself and the C++ library,
# each with its tests as .exe files for Wine, and the password helper's Windows question box. The
# libraries built on OpenSSL, libcurl or GTK (vault, the rest of ssh, cloud, ai, update, shell, the
# app and the server) are left out: Debian has no mingw-w64 build of those.
find_package(Threads REQUIRED)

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
  include(GoogleTest)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/OrvaneHelpers.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/BuildInfo.cmake)

# Windows libraries the platform sources call.
link_libraries(bcrypt advapi32 shell32 ole32 uuid user32)

add_subdirectory(src/lib)
foreach(subsystem pty profiles credentials ssh)
  add_subdirectory(src/${subsystem})
endforeach()
