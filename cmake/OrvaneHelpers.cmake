# orvane_library(NAME SOURCES ... [PUBLIC ...] [PRIVATE ...]): a static library named orvane_NAME.
# PUBLIC is what the headers others include need, PRIVATE what only its own files need; the
# project's libraries among them are the arrows in cmake/CheckLayering.cmake.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(orvane_${name} STATIC ${ARG_SOURCES})
  target_include_directories(orvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_PUBLIC)
    target_link_libraries(orvane_${name} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(orvane_${name} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# orvane_tests(NAME SOURCES ... DEPS ... [LABELS ...]): one GoogleTest binary per subsystem, NAME_tests,
# linking DEPS (the libraries its includes need, orvane_test_support when they use it) and GoogleTest.
function(orvane_tests name)
  if(NOT ORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${name};${ARG_LABELS}")
endfunction()

# orvane_export_no_symbols(TARGET): the executable puts none of its own symbols in its dynamic
# symbol table. Without this, GModule's link flags (pulled in by WebKitGTK) export everything, and
# even without them the linker exports every inline C++ library function that a shared library also
# uses (shared_ptr's release, for one). The engine's libraries then call the program's copies, which
# in a sanitized build check the engine's objects (built without type information) and abort. The
# program loads no modules that look symbols up in it, so a version script makes all its own symbols
# local; only the copies of library data it refers to stay visible, as they must.
function(orvane_export_no_symbols target)
  set(map ${PROJECT_SOURCE_DIR}/cmake/executable.map)
  target_link_options(${target} PRIVATE LINKER:--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
