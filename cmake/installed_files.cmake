# Files that name where velm is installed (the udev rules, the systemd
# service, the Ansible facts script) are written when installing (cmake
# --install --prefix, cpack), not when configuring, like the pkg-config file.

# A directory as the install script sees it: an absolute one as it is, a
# relative one below the prefix installed into.
function(velm_install_time_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Installs TEMPLATE (a .in file) as NAME into DESTINATION (below the prefix
# when relative), with @VELM_SBINDIR@ replaced by the installed command's
# directory. EXECUTABLE makes it a program.
function(velm_install_configured template name destination)
  cmake_parse_arguments(PARSE_ARGV 3 arg "EXECUTABLE" "" "")
  velm_install_time_path(to "${destination}")
  velm_install_time_path(sbin_dir "${CMAKE_INSTALL_SBINDIR}")
  set(permissions "")
  if(arg_EXECUTABLE)
    set(permissions "FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE")
  endif()
  install(CODE "
    set(VELM_SBINDIR \"${sbin_dir}\")
    string(MD5 destination_key \"\$ENV{DESTDIR}|\${CMAKE_INSTALL_PREFIX}\")
    set(staged \"${CMAKE_CURRENT_BINARY_DIR}/staged/\${destination_key}/${name}\")
    configure_file(\"${template}\" \"\${staged}\" @ONLY)
    file(INSTALL DESTINATION \"${to}\" TYPE FILE ${permissions} FILES \"\${staged}\")
  ")
endfunction()

# Where a system program reads files of others: OUT becomes OVERRIDE when
# set; else, where pkg-config's VARIABLE of MODULE (with SUFFIX) lies below
# /usr/lib or /lib (one directory on a merged /usr), or without that .pc
# file, DEFAULT below the installation prefix, which the program reads for
# the prefixes /usr and /usr/local; else pkg-config's own directory.
function(velm_system_directory out override module variable suffix default)
  if(override)
    set(${out} "${override}" PARENT_SCOPE)
    return()
  endif()
  set(dir "${default}")
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_get_variable(found ${module} ${variable})
    if(found AND NOT "${found}${suffix}" MATCHES "^(/usr)?/${default}/?$")
      set(dir "${found}${suffix}")
    endif()
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()
