#!/usr/bin/env bash
# Checks that two builds of velm give the same output, byte for byte, over
# the benchmark's appliances: every operation, with and without the options
# that change what it prints; standard output, standard error, the exit
# status, and the files -o and -morsk.cfg write.
#     bench/compare_outputs.sh OLD_BUILD_DIR [NEW_BUILD_DIR] [-- PORTS...]
# NEW_BUILD_DIR defaults to this tree's release build (built first), PORTS to
# 8 64 256 512. Each build dir is a build tree with tests/harness/velm_under_root.
# Prints the cases that differ and exits with 1 when any does. Not part of
# the test suite.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
old=${1:?usage: bench/compare_outputs.sh OLD_BUILD_DIR [NEW_BUILD_DIR] [-- PORTS...]}
shift
new=
if [[ $# -gt 0 && $1 != -- ]]; then
    new=$1
    shift
fi
[[ $# -gt 0 && $1 == -- ]] && shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(8 64 256 512)
if [[ -z $new ]]; then
    (cd "$source_dir" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
    new=$source_dir/build/release
fi
make_machine=$source_dir/build/release/bench/velm_bench_machine

# The cases, one a line: velm's arguments, CONFIG standing for the machine's
# configuration file and LOCATION for the first port's PCI location.
cases=(
    "-V"
    "-support"
    "-a"
    "-a -novlan"
    "-a -sort_slotname"
    "-a -config CONFIG"
    "-a -config CONFIG -legacy"
    "-a -config CONFIG -legacy -F -sort_slotname"
    "-a -ML 2"
    "-a -config CONFIG -legacy -ML 2"
    "-d eth0"
    "-d eth0.100"
    "-d no_such_port"
    "-f A_BYPASS"
    "-f poe -config CONFIG"
    "-f ncsi"
    "-p LOCATION"
    "-p ff:1f.7"
    "-o report.txt"
    "-o report.txt -config CONFIG -legacy"
    "-morsk.cfg"
    "-morsk.cfg -config CONFIG -legacy"
    "-sysinfo"
    "-sysinfo -config CONFIG -legacy"
    "-json"
    "-json -config CONFIG -legacy"
    "-json -novlan -ML 2"
    "-no_such_operation"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the case with one build in a directory of its own; leaves out, err,
# status and the files written there.
run_case() { # BUILD DIR ROOT ARGS...
    local build=$1 dir=$2 root=$3
    shift 3
    mkdir -p "$dir"
    local status=0
    (cd "$dir" && "$build/tests/harness/velm_under_root" "$root" "$@" >out 2>err) || status=$?
    echo "$status" >"$dir/status"
}

differences=0
checked=0
for ports in "${sizes[@]}"; do
    "$make_machine" "$work/$ports" "$ports"
    root=$work/$ports/root
    config=$work/$ports/velm.cfg
    location=$("$new/tests/harness/velm_under_root" "$root" -d eth0 | awk '$1 == "eth0" { print $2 }')
    for i in "${!cases[@]}"; do
        read -ra words <<<"${cases[$i]}"
        args=()
        for word in "${words[@]}"; do
            case $word in
            CONFIG) args+=("$config") ;;
            LOCATION) args+=("$location") ;;
            *) args+=("$word") ;;
            esac
        done
        run_case "$old" "$work/$ports/old/$i" "$root" "${args[@]}"
        run_case "$new" "$work/$ports/new/$i" "$root" "${args[@]}"
        checked=$((checked + 1))
        if ! diff -r "$work/$ports/old/$i" "$work/$ports/new/$i" >"$work/diff" 2>&1; then
            differences=$((differences + 1))
            echo "DIFFERS at $ports ports: velm ${cases[$i]}"
            head -20 "$work/diff" | sed 's/^/    /'
        fi
    done
done
echo "$checked cases compared, $differences differ"
((differences == 0))
