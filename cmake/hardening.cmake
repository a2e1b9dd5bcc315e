# Release builds, the ones that get installed and packaged, are hardened as
# Debian hardens its own packages: checked string and memory functions,
# stack protection, a read-only relocation table resolved at start-up, and
# position-independent executables.
include(CheckPIESupported)
check_pie_supported()
# PIE everywhere: Debian's compilers default to it, so the test builds see
# the same code.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Undefined first: some compilers define a level of their own.
add_compile_options("$<$<CONFIG:Release>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
add_link_options("$<$<CONFIG:Release>:-Wl,-z,relro,-z,now>")
