# Per package kind (CPACK_PROJECT_CONFIG_FILE): the Debian package installs under /usr; the
# tarball keeps the tree relative to its top folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_ORVANE_ARCHIVE_NAME})
endif()
