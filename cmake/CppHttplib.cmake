# orvane::cpp_httplib: cpp-httplib, header-only, for the tests' services on 127.0.0.1 and the sync
# service. Natively Debian's package (libcpp-httplib-dev, through pkg-config); in the Windows build
# the single httplib.h that scripts/windows-deps.sh puts in ORVANE_WINDOWS_DEPS, without TLS. An
# imported target, so the layering check's link lists name it no more than the package itself.
if(TARGET orvane::cpp_httplib)
  return()
endif()
if(WIN32)
  add_library(orvane::cpp_httplib INTERFACE IMPORTED GLOBAL)
  set_target_properties(orvane::cpp_httplib PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_WINDOWS_DEPS}/include
    INTERFACE_LINK_LIBRARIES ws2_32)
else()
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(orvane::cpp_httplib ALIAS PkgConfig::CPP_HTTPLIB)
endif()
