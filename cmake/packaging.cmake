# The Debian packages, split as Debian splits a library (cmake/components.cmake):
# velm, libvelm1 and libvelm-dev. Built from a release tree configured for
# the prefix /usr, so that the libraries land in the multiarch directory:
#     cmake --workflow --preset package
set(VELM_PACKAGE_CONTACT "velm authors <velm-maintainers@example.org>"
  CACHE STRING "Maintainer of the Debian packages, as \"Name <address>\"")

set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
set(staged_dir ${PROJECT_BINARY_DIR}/debian)

# The package version comes from the latest changelog entry, as dpkg takes it;
# its upstream part must be the project's (checked when packing).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${debian_dir}/changelog ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${debian_dir}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^velm \\(([^-() ]+)-([^-() ]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: no \"velm (VERSION-REVISION) ...\" line on top")
endif()
set(CPACK_VELM_CHANGELOG_UPSTREAM ${CMAKE_MATCH_1})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

# Each package's /usr/share/doc/<package>: the licence as a machine-readable
# copyright file, and the changelog; and its lintian overrides. Only the
# packages carry them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission .*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the permission text")
endif()
set(VELM_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
# A field's continuation lines: indented, an empty line as " .".
string(REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " VELM_LICENSE_TEXT " ${license_text}")
configure_file(${debian_dir}/copyright.in ${staged_dir}/copyright @ONLY)
configure_file(${debian_dir}/changelog ${staged_dir}/changelog @ONLY)
# -n: no name and time in the header, so that the file is the same on every
# architecture (Multi-Arch: same).
add_custom_command(OUTPUT ${staged_dir}/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${staged_dir}/changelog > ${staged_dir}/changelog.Debian.gz
  DEPENDS ${staged_dir}/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(velm_debian_changelog ALL DEPENDS ${staged_dir}/changelog.Debian.gz)

set(CPACK_COMPONENTS_ALL ${VELM_COMPONENT_COMMAND} ${VELM_COMPONENT_RUNTIME} ${VELM_COMPONENT_DEVELOPMENT})
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  install(FILES ${staged_dir}/copyright ${staged_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${debian_dir}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${component}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME velm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELM_PACKAGE_CONTACT}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE velm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the ELF files themselves, and a shlibs file so that packages
# built against libvelm.so.1 depend on libvelm1.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
# Install under DESTDIR with the real prefix, so that files written at
# install time (the pkg-config file) name /usr and not the staging directory.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_VELM_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE ${debian_dir}/check_package_tree.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${debian_dir}/finish_packages.cmake)

# What the three have in common, below each one's own first paragraph.
set(about_velm "velm tells, for every Ethernet port of an x86-64 Linux network appliance,
its PCI location and IDs, its MAC address, the SMBIOS slot or onboard-device
record that holds it, its front-panel name, the network module that carries
it, the module's feature (LAN bypass, PoE, NCSI, 1PPS) and its bypass
segment.")

# The command. No synopsis of the project's own: cpack would put one
# synopsis above all three descriptions.
set(CPACK_DEBIAN_VELM_PACKAGE_NAME velm)
set(CPACK_DEBIAN_VELM_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_VELM_PACKAGE_SUGGESTS bash-completion)
# Loaded by the command for captures only (-capture, -root with a file,
# -replay), never linked.
# bash-completion loads the installed completion: without it bash completes
# nothing for velm.
set(CPACK_DEBIAN_VELM_PACKAGE_RECOMMENDS "libarchive13, bash-completion")
set(CPACK_VELM_MULTI_ARCH_velm foreign)
set(CPACK_DEBIAN_VELM_DESCRIPTION "locate and identify the Ethernet ports of a network appliance
${about_velm} It lists the module catalogue, prints which module sits in
which slot, writes morsk.cfg for the appliance's LAN-bypass control tool, and
prints all it finds as one JSON document for scripts.
.
It reads sysfs and /dev/mem and must run as root. What it reads can be
captured into one file and run over elsewhere, for support (with libarchive).
This package holds the command with its manual page and its bash, zsh and
fish completions.")

# The shared library.
set(CPACK_DEBIAN_LIBVELM1_PACKAGE_NAME libvelm1)
set(CPACK_DEBIAN_LIBVELM1_PACKAGE_SECTION libs)
set(CPACK_VELM_MULTI_ARCH_libvelm1 same)
set(CPACK_DEBIAN_LIBVELM1_DESCRIPTION "library locating the Ethernet ports of a network appliance
${about_velm}
.
libvelm is the library under the velm command, with a C API. This package
holds the shared library.")

# Building against it.
set(CPACK_DEBIAN_LIBVELM-DEV_PACKAGE_NAME libvelm-dev)
set(CPACK_DEBIAN_LIBVELM-DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_LIBVELM-DEV_DEPENDS ${VELM_COMPONENT_RUNTIME})
set(CPACK_VELM_MULTI_ARCH_libvelm-dev same)
set(CPACK_DEBIAN_LIBVELM-DEV_DESCRIPTION "library locating the Ethernet ports of an appliance - development files
${about_velm}
.
libvelm is the library under the velm command, with a C API. This package
holds what building a program against it needs: the C header, the static
library, the libvelm.so link and the pkg-config file.")

include(CPack)
