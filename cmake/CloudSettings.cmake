# The cloud service and the sign-in client identifiers built into the program. Whoever runs the
# service (server/README.md) registers its own identifiers and builds them in, e.g.
#   cmake -DORVANE_CLOUD_URL=https://sync.example.org -DORVANE_GOOGLE_CLIENT_ID=... ...
# ORVANE_CLOUD_URL in the environment overrides the address at run time (tests, a private service).
# There is no built-in service: a build without ORVANE_CLOUD_URL has cloud sync unset until the user
# or the environment names one.
set(ORVANE_CLOUD_URL "" CACHE STRING "Base URL of the cloud sync service (no trailing slash); empty: none")
set(ORVANE_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client id of the program")
set(ORVANE_GOOGLE_CLIENT_SECRET "" CACHE STRING "Google OAuth client secret of the program (an installed-app secret)")
set(ORVANE_APPLE_SERVICES_ID "" CACHE STRING "Apple services identifier (the client_id of Sign in with Apple)")

string(REGEX REPLACE "/+$" "" orvane_cloud_url "${ORVANE_CLOUD_URL}")
if(NOT orvane_cloud_url STREQUAL "" AND NOT orvane_cloud_url MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$")
  message(FATAL_ERROR "ORVANE_CLOUD_URL must be an http(s) URL, not \"${ORVANE_CLOUD_URL}\"")
endif()
foreach(identifier ORVANE_GOOGLE_CLIENT_ID ORVANE_GOOGLE_CLIENT_SECRET ORVANE_APPLE_SERVICES_ID)
  if(NOT "${${identifier}}" MATCHES "^[A-Za-z0-9._-]*$")
    message(FATAL_ERROR "${identifier} may hold only letters, digits, '.', '_' and '-'")
  endif()
endforeach()

set(ORVANE_CLOUD_SETTINGS_CPP ${PROJECT_BINARY_DIR}/generated/cloud_build_settings.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cloud_build_settings.cpp.in ${ORVANE_CLOUD_SETTINGS_CPP} @ONLY)
