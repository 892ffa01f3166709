# The source revision is re-read on every build; the generated file only changes when the revision does.
# ORVANE_VERSION names the version a build reports (the project's by default); a release or a test
# that needs a newer program builds the same source under a higher one.
set(ORVANE_VERSION "${PROJECT_VERSION}" CACHE STRING "Version the program reports (default: the project version)")
if(NOT ORVANE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "ORVANE_VERSION must be MAJOR.MINOR.PATCH with an optional -pre-release, not \"${ORVANE_VERSION}\"")
endif()
set(ORVANE_BUILD_INFO_CPP ${PROJECT_BINARY_DIR}/generated/build_info.cpp)
add_custom_target(orvane_build_info
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${ORVANE_BUILD_INFO_CPP}
          -DVERSION=${ORVANE_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildInfo.cmake
  BYPRODUCTS ${ORVANE_BUILD_INFO_CPP}
  COMMENT "Recording the source revision")
