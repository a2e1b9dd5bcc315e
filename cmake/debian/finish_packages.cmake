# Run by cpack once it has built the Debian packages (CPACK_POST_BUILD_SCRIPTS),
# to write what its generator cannot:
# - the Multi-Arch field, from CPACK_VELM_MULTI_ARCH_<package name>;
# - a library package's ldconfig trigger, in place of the postinst and postrm
#   that cpack writes to run ldconfig itself.
# Each package is unpacked, its control data amended, and built again.

find_program(VELM_DPKG_DEB dpkg-deb REQUIRED)

# cpack's own maintainer scripts: nothing but ldconfig on configure or remove.
set(ldconfig_script "^#!/bin/sh\n+set -e\n+if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n*$")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${VELM_DPKG_DEB} --raw-extract "${deb}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
  set(control_dir "${tree}/DEBIAN")
  file(READ "${control_dir}/control" control)
  if(NOT control MATCHES "(^|\n)Package: ([^\n]+)")
    message(FATAL_ERROR "${deb}: no Package field")
  endif()
  set(package "${CMAKE_MATCH_2}")

  set(multi_arch "${CPACK_VELM_MULTI_ARCH_${package}}")
  if(multi_arch AND NOT control MATCHES "(^|\n)Multi-Arch:")
    string(STRIP "${control}" control)
    file(WRITE "${control_dir}/control" "${control}\nMulti-Arch: ${multi_arch}\n")
  endif()

  if(EXISTS "${control_dir}/shlibs")
    foreach(script postinst postrm)
      if(EXISTS "${control_dir}/${script}")
        file(READ "${control_dir}/${script}" text)
        if(text MATCHES "${ldconfig_script}")
          file(REMOVE "${control_dir}/${script}")
        endif()
      endif()
    endforeach()
    file(WRITE "${control_dir}/triggers" "activate-noawait ldconfig\n")
  endif()

  execute_process(COMMAND ${VELM_DPKG_DEB} --root-owner-group --build "${tree}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE status)
  file(REMOVE_RECURSE "${tree}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot build ${deb} again")
  endif()
endforeach()
