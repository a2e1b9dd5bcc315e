#!/usr/bin/env bash
# cmake --install of the release tree into a scratch DESTDIR gives a working
# velm, libvelm and its pkg-config file.
#     cmake_install.sh SOURCE_DIR BUILD_DIR WORK_DIR C_COMPILER
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 cc=$4
source "$source_dir/tests/install/check_tree.sh"

rm -rf "$work"
mkdir -p "$work"
prefix=/usr/local
DESTDIR=$work/root cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"

# Nothing lands outside the prefix.
outside=$(cd "$work/root" && find . -mindepth 1 -not -path ".$prefix" -not -path ".$prefix/*" \
    -not -path ./usr)
[[ -z $outside ]] || fail "installed outside $prefix: $outside"
# The Debian packages' own files (copyright, changelog, lintian overrides)
# are theirs alone; every installation has the examples.
debian_only=$(cd "$work/root$prefix" && find share/doc share/lintian -type f -not -path 'share/doc/velm/examples/*' \
    2>/dev/null) || true
[[ -z $debian_only ]] || fail "installed the packages' own files: $debian_only"

check_installed_tree "$work/root" "$prefix" "$source_dir" "$cc" "$work"
