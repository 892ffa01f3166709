# The update feed and the key its releases are signed with, built into the program. Whoever
# publishes the updates (scripts/release.sh, docs/updates.md) builds both in, e.g.
#   cmake -DORVANE_UPDATE_URL=https://updates.example.org/orvane -DORVANE_UPDATE_KEY=$(base64 -w0 orvane.pub)
# ORVANE_UPDATE_URL and ORVANE_UPDATE_KEY in the environment override them at run time (tests, a
# private feed). There is no built-in feed: a build without one says updates aren't set up.
set(ORVANE_UPDATE_URL "" CACHE STRING "Base URL of the update feed (no trailing slash); empty: none")
set(ORVANE_UPDATE_KEY "" CACHE STRING "The update signer's minisign public key: Base64 of the .pub file (152 characters)")

string(REGEX REPLACE "/+$" "" orvane_update_url "${ORVANE_UPDATE_URL}")
if(NOT orvane_update_url STREQUAL "" AND NOT orvane_update_url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
  message(FATAL_ERROR "ORVANE_UPDATE_URL must be an https URL, not \"${ORVANE_UPDATE_URL}\"")
endif()
# CMake's regular expressions have no counted repeats: the length is checked apart.
string(LENGTH "${ORVANE_UPDATE_KEY}" orvane_update_key_length)
if(NOT ORVANE_UPDATE_KEY STREQUAL "" AND
   (NOT orvane_update_key_length EQUAL 152 OR NOT ORVANE_UPDATE_KEY MATCHES "^[A-Za-z0-9+/]+=*$"))
  message(FATAL_ERROR "ORVANE_UPDATE_KEY must be the 152-character Base64 form of a minisign public-key file")
endif()
if(orvane_update_url STREQUAL "" AND NOT ORVANE_UPDATE_KEY STREQUAL "")
  message(FATAL_ERROR "ORVANE_UPDATE_KEY without ORVANE_UPDATE_URL: name the feed too")
endif()
if(NOT orvane_update_url STREQUAL "" AND ORVANE_UPDATE_KEY STREQUAL "")
  message(FATAL_ERROR "ORVANE_UPDATE_URL without ORVANE_UPDATE_KEY: updates are installed only when signed")
endif()

set(ORVANE_UPDATE_SETTINGS_CPP ${PROJECT_BINARY_DIR}/generated/update_build_settings.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_build_settings.cpp.in ${ORVANE_UPDATE_SETTINGS_CPP} @ONLY)
