# Read by cpack before it builds packages (CPACK_PROJECT_CONFIG_FILE): the
# Debian packages are made only from a tree they can be right from.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Configured for another prefix, the libraries would miss the multiarch
  # directory that GNUInstallDirs picks for /usr.
  if(NOT CPACK_VELM_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian packages need a build tree configured with "
      "-DCMAKE_INSTALL_PREFIX=/usr (cmake --workflow --preset package); "
      "this one installs below ${CPACK_VELM_INSTALL_PREFIX}.")
  endif()
  if(NOT CPACK_VELM_CHANGELOG_UPSTREAM STREQUAL CPACK_PACKAGE_VERSION)
    message(FATAL_ERROR "cmake/debian/changelog: the latest entry is for "
      "${CPACK_VELM_CHANGELOG_UPSTREAM}, the project is ${CPACK_PACKAGE_VERSION}: "
      "add an entry for ${CPACK_PACKAGE_VERSION}-1 on top.")
  endif()
endif()
