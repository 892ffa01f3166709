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

# orvane_write_link_lists(FILE): one line per target of this project, "TARGET PUBLIC ... PRIVATE ...",
# naming only the libraries built here (INTERFACE links count as PUBLIC). The orvane_layering test
# compares these lines with the arrows in cmake/CheckLayering.cmake.
function(orvane_write_link_lists file)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${dir_targets})
    list(APPEND dirs ${subdirs})
  endwhile()
  set(content "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(linked "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    set(public "")
    set(private "")
    # A PRIVATE link of a static library shows in its interface only as $<LINK_ONLY:...>.
    foreach(dep IN LISTS interface)
      if(dep IN_LIST targets)
        list(APPEND public ${dep})
      endif()
    endforeach()
    foreach(dep IN LISTS linked)
      if(dep IN_LIST targets AND NOT dep IN_LIST public)
        list(APPEND private ${dep})
      endif()
    endforeach()
    list(JOIN public " " public)
    list(JOIN private " " private)
    string(APPEND content "${target} PUBLIC ${public} PRIVATE ${private}\n")
  endforeach()
  file(WRITE ${file} "${content}")
endfunction()

# libFuzzer targets of one subsystem (clang only; scripts/fuzz.sh configures with ORVANE_FUZZ=ON):
#   orvane_fuzz_targets(<core> SOURCES <fuzzed sources> LIBS <links of the core> TARGETS <names>)
# The fuzzed code is compiled into <core> from its sources with the fuzzer's instrumentation, so
# nothing else has to build with clang; each name gets fuzz_<name> from fuzz_<name>.cpp.
function(orvane_fuzz_targets core)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;TARGETS")
  set(compile_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    list(APPEND compile_flags -include ${PROJECT_SOURCE_DIR}/src/vault/fuzz/expected_compat.hpp)
  endif()
  add_library(${core} STATIC ${arg_SOURCES})
  target_include_directories(${core} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${core} PUBLIC ${compile_flags})
  target_link_libraries(${core} ${arg_LIBS})
  foreach(target ${arg_TARGETS})
    add_executable(fuzz_${target} fuzz_${target}.cpp)
    target_link_libraries(fuzz_${target} PRIVATE ${core})
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
  endforeach()
endfunction()
