# orvane_library(NAME SOURCES ... DEPS ...): a static library of one subsystem, named orvane_NAME.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(orvane_${name} STATIC ${ARG_SOURCES})
  target_include_directories(orvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvane_${name} PUBLIC ${ARG_DEPS})
endfunction()

# orvane_tests(NAME SOURCES ... DEPS ... [LABELS ...]): one GoogleTest binary per subsystem, NAME_tests.
function(orvane_tests name)
  if(NOT ORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${name};${ARG_LABELS}")
endfunction()
