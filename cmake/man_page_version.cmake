# Writes the manual page with the build's versions in its title line and in
# the example of velm -V, so that the installed page never names another
# release than the command beside it.
#     cmake -DIN=velm.8 -DOUT=FILE -DVERSION=1.38 -DVERSION_TEXT=01.38
#           -DLIB_VERSION_TEXT=01.36 -P man_page_version.cmake
file(READ "${IN}" page)
string(REGEX REPLACE "^(\\.TH VELM 8 [^ ]+ \"velm )[0-9.]+\"" "\\1${VERSION}\"" page "${page}")
string(REGEX REPLACE "\nlibvelm version: [0-9.]+\n" "\nlibvelm version: ${LIB_VERSION_TEXT}\n" page "${page}")
string(REGEX REPLACE "\nvelm version: [0-9.]+\n" "\nvelm version: ${VERSION_TEXT}\n" page "${page}")
file(WRITE "${OUT}" "${page}")
