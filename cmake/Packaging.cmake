# Installing and packaging the program: `cmake --install` lays out
#   lib/orvane/orvane, lib/orvane/ThirdPartyNotices.txt (the notices sit beside the program),
#   bin/orvane -> ../lib/orvane/orvane,
#   share/applications/orvane.desktop, share/metainfo/org.orvane.Orvane.metainfo.xml,
#   share/icons/hicolor/{16..512}/apps/orvane.png and scalable/apps/orvane.svg,
# and CPack makes a Debian package (installed under /usr) and a relocatable tarball of the same
# tree. scripts/package.sh builds both and checks them.
find_program(RSVG_CONVERT rsvg-convert)

install(TARGETS orvane RUNTIME DESTINATION lib/orvane)
if(EXISTS ${PROJECT_SOURCE_DIR}/notices/ThirdPartyNotices.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/notices/ThirdPartyNotices.txt DESTINATION lib/orvane)
endif()
set(launcher_link ${PROJECT_BINARY_DIR}/packaging/orvane)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
file(CREATE_LINK ../lib/orvane/orvane ${launcher_link} SYMBOLIC)
install(FILES ${launcher_link} DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvane.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.orvane.Orvane.metainfo.xml DESTINATION share/metainfo)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Terminal with tabs, split panes and saved SSH connections")
set(CPACK_PACKAGE_CONTACT "Orvane <packages@orvane.invalid>")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackGenerators.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SSH client runs saved connections; a Secret Service (GNOME Keyring or another) keeps their
# passwords and the vault key.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, gnome-keyring | keepassxc | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zsh, fish")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Terminal with tabs, split panes and saved SSH connections\n Local shells in tabs and split panes, saved SSH connections with their\n passwords in the desktop's keyring, a passphrase-sealed connection vault,\n hundreds of colour themes and a command palette.")
# The tarball unpacks into one folder that can live anywhere the user can write.
set(CPACK_ORVANE_ARCHIVE_NAME orvane-${ORVANE_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
