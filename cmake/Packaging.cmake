# Installing and packaging the program: `cmake --install` lays out
#   lib/orvane/orvane, lib/orvane/ThirdPartyNotices.txt (the notices sit beside the program),
#   bin/orvane -> ../lib/orvane/orvane,
#   share/applications/orvane.desktop, share/metainfo/org.orvane.Orvane.metainfo.xml,
#   share/icons/hicolor/{16..512}/apps/orvane.png and scalable/apps/orvane.svg,
#   share/man/man1/orvane.1.gz,
#   share/doc/orvane/copyright and changelog.Debian.gz, share/lintian/overrides/orvane,
# and CPack makes a Debian package (installed under /usr) and a relocatable tarball of the same
# tree, with the program stripped. scripts/package.sh builds both and checks them (lintian too).
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip REQUIRED)

# The release these files describe: the version the program reports, dated by the source
# revision's commit (so the same source gives the same files), or by today outside a checkout.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT release_epoch MATCHES "^[0-9]+$")
  string(TIMESTAMP release_epoch "%s" UTC)
endif()
set(saved_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})
string(TIMESTAMP ORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ORVANE_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_source_date_epoch}")
# A pre-release (1.2.0-beta.1) sorts before its release in Debian's order as 1.2.0~beta.1.
string(REPLACE "-" "~" ORVANE_DEB_UPSTREAM_VERSION "${ORVANE_VERSION}")
set(ORVANE_DEB_VERSION "${ORVANE_DEB_UPSTREAM_VERSION}-1")
if(ORVANE_VERSION MATCHES "-")
  set(ORVANE_RELEASE_TYPE development)
else()
  set(ORVANE_RELEASE_TYPE stable)
endif()
set(ORVANE_PACKAGER "Orvane <packages@orvane.invalid>")

install(TARGETS orvane RUNTIME DESTINATION lib/orvane)
if(EXISTS ${PROJECT_SOURCE_DIR}/notices/ThirdPartyNotices.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/notices/ThirdPartyNotices.txt DESTINATION lib/orvane)
endif()
set(launcher_link ${PROJECT_BINARY_DIR}/packaging/orvane)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
file(CREATE_LINK ../lib/orvane/orvane ${launcher_link} SYMBOLIC)
install(FILES ${launcher_link} DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvane.desktop DESTINATION share/applications)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/org.orvane.Orvane.metainfo.xml.in
               ${packaging_out}/org.orvane.Orvane.metainfo.xml @ONLY)
install(FILES ${packaging_out}/org.orvane.Orvane.metainfo.xml DESTINATION share/metainfo)

# The manual page and the Debian changelog, compressed as Debian wants them (-n: no name or time
# in the header, so the same text gives the same bytes).
configure_file(${PROJECT_SOURCE_DIR}/packaging/orvane.1 ${packaging_out}/orvane.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${packaging_out}/changelog.Debian @ONLY)
set(packaging_gz "")
foreach(text orvane.1 changelog.Debian)
  add_custom_command(OUTPUT ${packaging_out}/${text}.gz
    COMMAND ${GZIP} -9 -n -c ${packaging_out}/${text} > ${packaging_out}/${text}.gz
    DEPENDS ${packaging_out}/${text})
  list(APPEND packaging_gz ${packaging_out}/${text}.gz)
endforeach()
add_custom_target(orvane_packaging_docs ALL DEPENDS ${packaging_gz})
install(FILES ${packaging_out}/orvane.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${packaging_out}/changelog.Debian.gz
        DESTINATION share/doc/orvane)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides
        RENAME orvane)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvane.svg DESTINATION share/icons/hicolor/scalable/apps)
if(RSVG_CONVERT)
  set(icon_files "")
  foreach(size 16 24 32 48 64 128 256 512)
    set(png ${PROJECT_BINARY_DIR}/packaging/icons/${size}/orvane.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${PROJECT_SOURCE_DIR}/packaging/orvane.svg -o ${png}
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/orvane.svg
      VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(orvane_icons ALL DEPENDS ${icon_files})
endif()

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_VERSION ${ORVANE_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${ORVANE_DEB_UPSTREAM_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Debug information and the symbol table stay out of the packages.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Terminal with tabs, split panes and saved SSH connections")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGER}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackGenerators.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SSH client runs saved connections; a Secret Service (GNOME Keyring or another) keeps their
# passwords and the vault key.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, gnome-keyring | keepassxc | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zsh, fish")
# The long description: CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvane runs local shells in tabs and split panes and keeps the servers you\nconnect to over SSH, with their passwords in the desktop's keyring. Saved\nconnections can be sealed with a passphrase. Hundreds of colour themes and a\ncommand palette are built in.")
# The tarball unpacks into one folder that can live anywhere the user can write.
set(CPACK_ORVANE_ARCHIVE_NAME orvane-${ORVANE_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
