#!/usr/bin/env bash
# cpack -G DEB from the release tree gives a package with the right control
# fields whose files, unpacked into a scratch root, work.
#     debian_package.sh SOURCE_DIR BUILD_DIR WORK_DIR C_COMPILER
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 cc=$4
source "$source_dir/tests/install/check_tree.sh"

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" || {
    cat "$work/cpack.log" >&2
    exit 1
}
shopt -s nullglob
packages=("$work"/out/*.deb)
if ((${#packages[@]} != 1)); then
    echo "expected one package, got: ${packages[*]}" >&2
    exit 1
fi
deb=${packages[0]}
arch=$(dpkg --print-architecture)
expect_equal "package file name" "velm_1.38_$arch.deb" "${deb##*/}"

field() { dpkg-deb -f "$deb" "$1"; }
expect_equal Package velm "$(field Package)"
expect_equal Version 1.38 "$(field Version)"
expect_equal Architecture "$arch" "$(field Architecture)"
expect_equal Section admin "$(field Section)"
expect_equal Priority optional "$(field Priority)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
depends=$(field Depends)
depended_on=$(sed -e 's/([^)]*)//g' -e 's/ //g' <<<"$depends" | tr ',' '\n')
for library in libc6 libstdc++6; do
    grep -qxF "$library" <<<"$depended_on" || fail "Depends lacks $library: $depends"
done
synopsis="locate and identify the Ethernet ports of a network appliance"
description=$(field Description)
expect_equal "Description synopsis" "$synopsis" "${description%%$'\n'*}"
expect_equal "synopsis lines" 1 "$(grep -cxF -e "$synopsis" -e " $synopsis" <<<"$description")"
[[ $description == *"must run as root"* ]] || fail "no extended Description: $description"

# Programs built against libvelm.so.1 get a dependency on this package, and
# the library cache is refreshed when the package comes and goes.
dpkg-deb -e "$deb" "$work/control"
expect_equal shlibs "libvelm 1 velm (>= 1.38)" "$(cat "$work/control/shlibs")"
for script in postinst postrm; do
    grep -qw ldconfig "$work/control/$script" 2>/dev/null || fail "$script does not run ldconfig"
done

# Every file below /usr.
outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -vE '^\./(usr/?)?($|usr/)') || true
[[ -z $outside ]] || fail "package files outside /usr: $outside"

dpkg -x "$deb" "$work/root"
check_installed_tree "$work/root" /usr "$source_dir" "$cc" "$work"
