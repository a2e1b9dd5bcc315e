# The Debian package: `cpack -G DEB` in a release build directory.
# One package carries the command, the shared and static library, the header,
# the pkg-config file, the manual page and the bash completion.
set(VELM_PACKAGE_CONTACT "velm maintainers <velm@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME velm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "locate and identify the Ethernet ports of a network appliance")
# The extended description; cpack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "velm tells, for every Ethernet port of an x86-64 Linux network appliance,
its PCI location and IDs, its MAC address, the SMBIOS slot or onboard-device
record that holds it, its front-panel name, the network module that carries
it, the module's feature (LAN bypass, PoE, NCSI, 1PPS) and its bypass
segment. It lists the module catalogue, prints which module sits in which
slot, writes morsk.cfg for the appliance's LAN-bypass control tool, and
prints all it finds as one JSON document for scripts.
.
It reads sysfs and /dev/mem and must run as root. The package also holds
libvelm, the library under the command, with its C header and pkg-config
file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the ELF files themselves (libc6, libstdc++6, libgcc-s1), and a
# shlibs file so that packages built against libvelm.so.1 depend on this one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# Install under DESTDIR with the real prefix, so that files written at
# install time (the pkg-config file) name /usr and not the staging directory.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)

include(CPack)
