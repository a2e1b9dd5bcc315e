#!/usr/bin/env bash
# cpack -G DEB from the release tree gives the three packages of a library
# split: velm, libvelm1 and libvelm-dev, each with its control fields, its
# own files, its copyright and changelog, hardened and stripped, and lintian
# finds no error and no warning in them. Their files, unpacked together into
# a scratch root, work. Skips (77) at the end, when all else passed, if
# lintian is not installed.
#     debian_package.sh SOURCE_DIR BUILD_DIR WORK_DIR C_COMPILER
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 cc=$4
source "$source_dir/tests/install/check_tree.sh"

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
version=$VELM_VERSION-1
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
packages=(velm libvelm1 libvelm-dev)
declare -A deb
for package in "${packages[@]}"; do
    deb[$package]=$work/out/${package}_${version}_$arch.deb
    [[ -f ${deb[$package]} ]] || fail "no ${deb[$package]##*/}"
done
shopt -s nullglob
built=("$work"/out/*.deb)
shopt -u nullglob
if ((failures > 0 || ${#built[@]} != ${#packages[@]})); then
    echo "expected ${packages[*]}, got: ${built[*]##*/}" >&2
    exit 1
fi

# The control fields: package, section, Multi-Arch.
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
while read -r package section multi_arch; do
    expect_equal "$package Package" "$package" "$(field "$package" Package)"
    expect_equal "$package Version" "$version" "$(field "$package" Version)"
    expect_equal "$package Source" velm "$(field "$package" Source)"
    expect_equal "$package Architecture" "$arch" "$(field "$package" Architecture)"
    expect_equal "$package Multi-Arch" "$multi_arch" "$(field "$package" Multi-Arch)"
    expect_equal "$package Section" "$section" "$(field "$package" Section)"
    expect_equal "$package Priority" optional "$(field "$package" Priority)"
    maintainer=$(field "$package" Maintainer)
    [[ $maintainer =~ ^[^@\<\>]+\ \<[^@\<\>]+@[^@\<\>]+\.[a-z]+\>$ && $maintainer != *@localhost* ]] ||
        fail "$package Maintainer: $maintainer"
done <<'EOF'
velm admin foreign
libvelm1 libs same
libvelm-dev libdevel same
EOF

# Dependencies: the command carries the library inside; the development
# files need the very same shared library.
depended_on() { field "$1" Depends | sed -e 's/([^)]*)//g' -e 's/ //g' | tr ',' '\n'; }
for library in libc6 libstdc++6; do
    depended_on libvelm1 | grep -qxF "$library" || fail "libvelm1 Depends lacks $library"
done
depended_on velm | grep -qxF libc6 || fail "velm Depends lacks libc6"
depended_on velm | grep -q libvelm && fail "velm depends on the library: $(field velm Depends)"
# libarchive is loaded for captures only: recommended, not depended on.
expect_equal "velm Recommends" "libarchive13, bash-completion" "$(field velm Recommends)"
depended_on velm | grep -q libarchive && fail "velm depends on libarchive: $(field velm Depends)"
expect_equal "libvelm-dev Depends" "libvelm1 (= $version)" "$(field libvelm-dev Depends)"

# Descriptions: a synopsis of each package's own, an extended description.
synopses=$(for package in "${packages[@]}"; do field "$package" Description | head -n 1; done)
expect_equal "velm synopsis" "locate and identify the Ethernet ports of a network appliance" \
    "$(head -n 1 <<<"$synopses")"
expect_equal "distinct synopses" 3 "$(sort -u <<<"$synopses" | wc -l)"
[[ $(field velm Description) == *"must run as root"* ]] || fail "no extended Description for velm"
[[ $(field libvelm1 Description) == *"shared library"* ]] || fail "no extended Description for libvelm1"
[[ $(field libvelm-dev Description) == *"pkg-config"* ]] || fail "no extended Description for libvelm-dev"

# Programs built against libvelm.so.1 get a dependency on libvelm1, and the
# library cache is refreshed by a trigger, not by maintainer scripts.
mkdir "$work/control"
for package in "${packages[@]}"; do
    dpkg-deb -e "${deb[$package]}" "$work/control/$package"
done
expect_equal "libvelm1 shlibs" "libvelm 1 libvelm1 (>= $version)" "$(cat "$work/control/libvelm1/shlibs" 2>/dev/null)"
expect_equal "libvelm1 triggers" "activate-noawait ldconfig" "$(cat "$work/control/libvelm1/triggers" 2>/dev/null)"
for package in "${packages[@]}"; do
    for script in preinst postinst prerm postrm; do
        [[ ! -e $work/control/$package/$script ]] || fail "$package has a $script"
    done
done
[[ ! -e $work/control/velm/shlibs && ! -e $work/control/libvelm-dev/shlibs ]] ||
    fail "shlibs outside libvelm1"

# Each file in the package it belongs to, every file below /usr.
owner() {
    case $1 in
    usr/share/doc/*/* | usr/share/lintian/overrides/*)
        local rest=${1#usr/share/doc/}
        rest=${rest#usr/share/lintian/overrides/}
        echo "${rest%%/*}"
        ;;
    "$lib"/libvelm.so.1*) echo libvelm1 ;;
    usr/include/* | "$lib"/libvelm.a | "$lib"/libvelm.so | "$lib"/pkgconfig/*) echo libvelm-dev ;;
    *) echo velm ;;
    esac
}
for package in "${packages[@]}"; do
    while read -r path; do
        [[ $path == usr/* ]] || fail "$package has $path, outside /usr"
        [[ $(owner "$path") == "$package" ]] || fail "$path in $package, not in $(owner "$path")"
    done < <(dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }')
    dpkg -x "${deb[$package]}" "$work/root"
done
expect_file "$work/root/$lib/libvelm.so.$VELM_LIB_VERSION"

# The licence as a machine-readable copyright file, and the changelog, the
# same in each package: compressed without a time stamp, so that they are
# the same on every architecture too.
doc=$work/root/usr/share/doc
license_text=$(sed -n '/^Permission /,$p' "$source_dir/LICENSE")
for package in "${packages[@]}"; do
    copyright=$doc/$package/copyright
    expect_file "$copyright"
    expect_file "$doc/$package/changelog.Debian.gz"
    [[ -f $copyright ]] || continue
    expect_equal "$package copyright format" \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$(head -n 1 "$copyright")"
    grep -qx "Copyright: [0-9]\{4\} the velm authors" "$copyright" || fail "$package copyright: no holder"
    expect_equal "$package licence text" "$license_text" \
        "$(sed -n '/^License: Expat$/,$p' "$copyright" | sed -e '1,/^License: Expat$/d' -e 's/^ //' -e 's/^\.$//')"
    cmp -s "$copyright" "$doc/velm/copyright" || fail "$package copyright differs from velm's"
    cmp -s "$doc/$package/changelog.Debian.gz" "$doc/velm/changelog.Debian.gz" ||
        fail "$package changelog differs from velm's"
done
expect_equal "changelog entry" "velm ($version) unstable; urgency=medium" \
    "$(zcat "$doc/velm/changelog.Debian.gz" | head -n 1)"
expect_equal "changelog time stamp" "00000000" "$(od -An -tx1 -j4 -N4 "$doc/velm/changelog.Debian.gz" | tr -d ' ')"

# The ELF files: stripped, and hardened as Debian builds its own (read-only
# relocations bound at start-up, a position-independent command, stack
# protection, checked string and memory functions).
for file in usr/sbin/velm "$lib/libvelm.so.$VELM_LIB_VERSION"; do
    elf=$work/root/$file
    readelf -SW "$elf" | grep -qE '\.(symtab|debug_)' && fail "$file is not stripped"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$file has no read-only relocations"
    readelf -dW "$elf" | grep -qE '\(FLAGS(_1)?\).* (BIND_)?NOW' || fail "$file is not bound at start-up"
    imports=$(nm -D --undefined-only "$elf")
    grep -q __stack_chk_fail <<<"$imports" || fail "$file has no stack protection"
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$imports" || fail "$file uses no checked functions"
done
readelf -dW "$work/root/usr/sbin/velm" | grep -qE '\(FLAGS_1\).* PIE' || fail "velm is not position-independent"

# cpack refuses a tree that the packages cannot be right from.
while IFS='|' read -r variable value message; do
    sed "s|^set($variable \".*\")$|set($variable \"$value\")|" "$build_dir/CPackConfig.cmake" >"$work/changed.cmake"
    grep -qF "set($variable \"$value\")" "$work/changed.cmake" || fail "no $variable in CPackConfig.cmake"
    if output=$(cpack -G DEB --config "$work/changed.cmake" -B "$work/refused" 2>&1); then
        fail "cpack packed with $variable $value"
    fi
    [[ $output == *"$message"* ]] || fail "cpack with $variable $value: $output"
done <<'EOF'
CPACK_VELM_INSTALL_PREFIX|/usr/local|-DCMAKE_INSTALL_PREFIX=/usr
CPACK_VELM_CHANGELOG_UPSTREAM|1.37|cmake/debian/changelog: the latest entry is for 1.37
EOF

check_installed_tree "$work/root" /usr "$source_dir" "$cc" "$work" || true

# lintian: no error and no warning (its overrides are in the packages).
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "${deb[@]}" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.log")"
elif ((failures == 0)); then
    echo "lintian is not installed: the packages were not linted"
    exit 77
fi

((failures == 0))
