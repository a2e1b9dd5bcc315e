# shellcheck shell=bash
# Checks of an installed velm, sourced by the install and package tests:
#     check_installed_tree ROOT PREFIX SOURCE_DIR C_COMPILER WORK_DIR
# ROOT is the scratch root the files were put under (DESTDIR, dpkg -x),
# PREFIX the installation prefix inside it. Every failed check is reported;
# the function returns non-zero when any failed.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_equal() { # what expected actual
    if [[ $2 != "$3" ]]; then
        fail "$1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
    fi
}

expect_file() {
    [[ -f $1 ]] || fail "missing file ${1#"$root"}"
}

# The names libvelm.h declares, functions and extern variables, one a line:
# with "api" only those whose declaration carries VELM_API (the header's
# mark of what the shared library exports), otherwise all of them.
header_names() { # header [api]
    perl -0777 -ne '
        BEGIN { $api = shift(@ARGV) eq "api" }
        s{/\*.*?\*/}{}gs; s{//[^\n]*}{}g; s{\\\n}{}g; s{^[ \t]*#[^\n]*}{}mg;
        s{extern\s*"C"\s*\{}{}g;
        for (split /[;{}]/) {
            s/\s+/ /g; s/^ | $//g;
            next if $_ eq "" || /^typedef\b/;
            next if $api && !/\bVELM_API\b/;
            if (/(\w+) ?\(/) { print "$1\n" }
            elsif (/^(VELM_API )?extern /) { s/ ?\[[^\]]*\]//g; /(\w+)$/ and print "$1\n" }
        }' "${2:-all}" "$1" | sort -u
}

needed_libraries() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# The installed command captures a scratch machine and replays the capture,
# loading libarchive; with libarchive hidden (in a private mount namespace,
# as root) it names the package that brings it.
check_capture() {
    local velm=$1 work=$2
    local machine=$work/capture-machine output status
    rm -rf "$machine"
    mkdir -p "$machine/sys/class/net" "$machine/sys/devices/pci0000:00" "$machine/sys/devices/virtual/net/lo"
    echo 00:00:00:00:00:00 >"$machine/sys/devices/virtual/net/lo/address"
    ln -s ../../devices/virtual/net/lo "$machine/sys/class/net/lo"
    output=$("$velm" -capture "$work/capture.tar.gz" -root "$machine") && status=0 || status=$?
    expect_equal "velm -capture status ($output)" 0 "$status"
    output=$("$velm" -replay "$work/capture.tar.gz" -compare) && status=0 || status=$?
    expect_equal "velm -replay -compare status ($output)" 0 "$status"
    local library
    library=$(ldconfig -p | awk '$1 == "libarchive.so.13" { print $NF; exit }')
    if [[ $EUID -eq 0 && -n $library ]] && command -v unshare >/dev/null; then
        output=$(unshare --mount --propagation private sh -c 'mount --bind /dev/null "$1" && exec "$2" -capture "$3"' \
            sh "$library" "$velm" "$work/none.tar.gz") && status=0 || status=$?
        expect_equal "velm -capture without libarchive status" 128 "$status"
        [[ $output == *"install the Debian package libarchive13"* ]] ||
            fail "velm -capture without libarchive: $output"
        [[ ! -e $work/none.tar.gz ]] || fail "velm -capture without libarchive wrote a file"
    else
        echo "not root or no libarchive.so.13: -capture without libarchive not tried on the installed velm"
    fi
}

check_installed_tree() {
    root=$1
    local prefix=$2 source=$3 cc=$4 work=$5
    local top=$root$prefix

    # The files, where a Debian system looks for them.
    local velm=$top/sbin/velm
    [[ -x $velm ]] || fail "no executable ${velm#"$root"}"
    local soname_file
    soname_file=$(find "$top" -name 'libvelm.so.1.36' -print -quit)
    if [[ -z $soname_file ]]; then
        fail "no libvelm.so.1.36 below $prefix"
        return 1
    fi
    local libdir=${soname_file%/*}
    case ${libdir#"$top"} in
    /lib | /lib/*-linux-gnu) ;;
    *) fail "library in ${libdir#"$root"}" ;;
    esac
    expect_equal "libvelm.so.1 link" libvelm.so.1.36 "$(readlink "$libdir/libvelm.so.1")"
    expect_equal "libvelm.so link" libvelm.so.1 "$(readlink "$libdir/libvelm.so")"
    expect_file "$libdir/libvelm.a"
    expect_file "$libdir/pkgconfig/libvelm.pc"
    cmp -s "$source/lib/include/libvelm.h" "$top/include/libvelm.h" ||
        fail "installed libvelm.h differs from the source"
    if [[ -f $top/share/man/man8/velm.8.gz ]]; then
        zcat "$top/share/man/man8/velm.8.gz" | cmp -s "$source/doc/velm.8" - ||
            fail "installed manual page differs from doc/velm.8"
    else
        fail "no share/man/man8/velm.8.gz"
    fi
    local shell installed
    for shell in bash zsh fish; do
        case $shell in
        bash) installed=bash-completion/completions/velm ;;
        zsh) installed=zsh/vendor-completions/_velm ;;
        fish) installed=fish/vendor_completions.d/velm.fish ;;
        esac
        cmp -s "$source/completion/velm.$shell" "$top/share/$installed" ||
            fail "installed $shell completion share/$installed differs from completion/velm.$shell"
    done
    # The udev rule, where udev reads rules for this prefix, runs the command
    # where it was installed.
    local rule=$top/lib/udev/rules.d/70-velm.rules
    if [[ -f $rule ]]; then
        expect_equal "commands of 70-velm.rules" \
            "$prefix/sbin/velm -udev \$kernel"$'\n'"$prefix/sbin/velm -udev \$kernel -config /etc/velm/velm.cfg" \
            "$(sed -n 's/^IMPORT{program}="\(.*\)"$/\1/p' "$rule")"
    else
        fail "no lib/udev/rules.d/70-velm.rules below $prefix"
    fi

    # The metrics rule reruns the service only once the timer is enabled;
    # the units are installed, not enabled, and the service names the
    # command where it was installed.
    expect_file "$top/lib/udev/rules.d/71-velm-metrics.rules"
    local units=$top/lib/systemd/system
    expect_file "$units/velm-metrics.timer"
    if [[ -f $units/velm-metrics.service ]]; then
        expect_equal "velm-metrics.service commands" \
            "$prefix/sbin/velm -metrics /var/lib/prometheus/node-exporter/velm.prom -config /etc/velm/velm.cfg"$'\n'"$prefix/sbin/velm -metrics /var/lib/prometheus/node-exporter/velm.prom" \
            "$(grep -o "exec [^;]*" "$units/velm-metrics.service" | sed 's/^exec //')"
    else
        fail "no lib/systemd/system/velm-metrics.service below $prefix"
    fi
    [[ -z $(find "$root" -path '*.wants/*' -print -quit) ]] || fail "a unit is enabled: $(find "$root" -path '*.wants/*')"
    # systemd's own parser accepts both units.
    if command -v systemd-analyze >/dev/null && [[ -f $units/velm-metrics.service ]]; then
        local verified
        verified=$(systemd-analyze verify --man=no "$units/velm-metrics.service" "$units/velm-metrics.timer" 2>&1) ||
            fail "systemd-analyze verify: $verified"
        [[ -z $verified ]] || fail "systemd-analyze verify: $verified"
    fi
    # The Ansible facts script runs the installed command; the playbook and
    # its templates are the examples.
    local fact=$top/share/velm/ansible/velm.fact
    if [[ -x $fact ]]; then
        expect_equal "velm.fact commands" \
            "$prefix/sbin/velm -json -config /etc/velm/velm.cfg"$'\n'"$prefix/sbin/velm -json" \
            "$(sed -n 's/^ *exec //p' "$fact")"
    else
        fail "no executable share/velm/ansible/velm.fact below $prefix"
    fi
    local example
    for example in fleet-report.yml velm-report.j2 ports.csv.j2 ports.md.j2 hosts.csv.j2; do
        expect_file "$top/share/doc/velm/examples/$example"
    done

    # The shared library: its SONAME, and the C API as its only exports.
    expect_equal "SONAME" libvelm.so.1 \
        "$(readelf -d "$soname_file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
    # What the header declares carries VELM_API, and what carries it is
    # exported, each name with the version node LIBVELM_1.
    local header=$source/lib/include/libvelm.h
    expect_equal "declarations in libvelm.h marked VELM_API" "$(header_names "$header")" \
        "$(header_names "$header" api)"
    expect_equal "exported symbols" "$(header_names "$header" api | sed 's/$/@@LIBVELM_1/')" \
        "$(nm -D --defined-only "$soname_file" | awk '$2 != "A" { print $3 }' | sort -u)"
    # The command carries the library and the C++ runtime inside: nothing
    # of them to find at run time.
    needed_libraries "$velm" | grep -q libvelm && fail "velm needs the shared library"
    needed_libraries "$velm" | grep -qE '^lib(stdc\+\+|gcc_s)\.' &&
        fail "velm needs the C++ runtime: $(needed_libraries "$velm" | tr '\n' ' ')"
    local file
    for file in "$velm" "$soname_file"; do
        readelf -d "$file" | grep -qE '\((RPATH|RUNPATH)\)' && fail "${file##*/} has a run path"
    done
    # libarchive is loaded for captures only: nothing of it at start-up.
    ldd "$velm" | grep -q libarchive && fail "velm loads libarchive at start-up: $(ldd "$velm" | grep libarchive)"

    # The installed command runs.
    local output status
    output=$("$velm" -V) && status=0 || status=$?
    expect_equal "velm -V status" 0 "$status"
    expect_equal "velm -V" $'libvelm version: 01.36\nvelm version: 01.38' "$output"
    output=$("$velm" -no_such_operation) && status=0 || status=$?
    expect_equal "unknown operation status" 150 "$status"
    expect_equal "unknown operation" "Error: VELM_ERR_COMMAND_NOT_SUPPORT (0x96)" "$output"

    check_capture "$velm" "$work"

    # pkg-config finds the library below the scratch root.
    export PKG_CONFIG_SYSROOT_DIR=$root
    export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
    export PKG_CONFIG_PATH=
    # Keep -I/usr/include and -L/usr/lib: under a sysroot they are not the system's.
    export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
    expect_equal "prefix in libvelm.pc" "prefix=$prefix" "$(grep '^prefix=' "$libdir/pkgconfig/libvelm.pc")"
    expect_equal "pkg-config --modversion" 1.36 "$(pkg-config --modversion libvelm)"
    local flags
    flags=$(pkg-config --cflags --libs libvelm) || fail "pkg-config --cflags --libs libvelm"
    local -a words
    read -ra words <<<"$flags"
    expect_equal "pkg-config --cflags --libs" "-I$top/include -L$libdir -lvelm" "${words[*]}"

    # A C program compiles and links against the installed library, shared
    # and static, and calls it.
    local client=$source/tests/install/version_client.c
    local -a warnings=(-std=c11 -Wall -Wextra -pedantic -Werror)
    # shellcheck disable=SC2086 # pkg-config's output is a list of words
    if "$cc" "${warnings[@]}" -o "$work/client" "$client" $flags; then
        needed_libraries "$work/client" | grep -qx libvelm.so.1 || fail "client does not need libvelm.so.1"
        output=$(LD_LIBRARY_PATH=$libdir "$work/client") && status=0 || status=$?
        expect_equal "shared client status" 0 "$status"
        expect_equal "shared client" "libvelm 01.36" "$output"
    else
        fail "cannot build a program against the shared library"
    fi
    local static_flags
    static_flags=$(pkg-config --cflags --libs --static libvelm) || fail "pkg-config --static"
    static_flags=${static_flags/-lvelm/-l:libvelm.a}
    # shellcheck disable=SC2086
    if "$cc" "${warnings[@]}" -o "$work/client-static" "$client" $static_flags; then
        needed_libraries "$work/client-static" | grep -q libvelm && fail "static client needs libvelm.so"
        output=$("$work/client-static") && status=0 || status=$?
        expect_equal "static client status" 0 "$status"
        expect_equal "static client" "libvelm 01.36" "$output"
    else
        fail "cannot build a program against the static library"
    fi

    ((failures == 0))
}
