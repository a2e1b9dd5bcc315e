# The parts of an installation, one Debian package each (cmake/packaging.cmake),
# split as Debian splits a library:
#   velm         the command, its manual page, completions and udev rule
#   libvelm1     the shared library, for the programs linked against it
#   libvelm-dev  the header, the static library, the libvelm.so link and the
#                pkg-config file, for building such programs
# An install() rule without a COMPONENT belongs to the command's package; the
# library's rules name theirs.
set(VELM_COMPONENT_COMMAND velm)
set(VELM_COMPONENT_RUNTIME libvelm1)
set(VELM_COMPONENT_DEVELOPMENT libvelm-dev)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME ${VELM_COMPONENT_COMMAND})
