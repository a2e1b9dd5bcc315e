# lifecycle/version_numbers.h, generated from the project's and the library's
# versions (CMakeLists.txt) into the build tree.
function(velm_version_parts version prefix)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "version '${version}' is not MAJOR.MINOR")
  endif()
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  if(major GREATER 99 OR minor GREATER 99)
    message(FATAL_ERROR "version '${version}': velm -V prints two digits per part")
  endif()
  # As velm -V prints it: two digits each, "01.38".
  string(REGEX REPLACE "^([0-9])$" "0\\1" major_text "${major}")
  string(REGEX REPLACE "^([0-9])$" "0\\1" minor_text "${minor}")
  set(${prefix}_MAJOR ${major} PARENT_SCOPE)
  set(${prefix}_MINOR ${minor} PARENT_SCOPE)
  set(${prefix}_TEXT "${major_text}.${minor_text}" PARENT_SCOPE)
endfunction()

velm_version_parts(${PROJECT_VERSION} VELM_COMMAND_VERSION)
velm_version_parts(${VELM_LIB_VERSION} VELM_LIBRARY_VERSION)
set(VELM_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/lib/lifecycle/version_numbers.h.in
  ${VELM_GENERATED_INCLUDE_DIR}/lifecycle/version_numbers.h @ONLY)
