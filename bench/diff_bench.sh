#!/usr/bin/env bash
# The -compare diff of a 4,096-port report against changed ones: builds the
# release preset and runs velm_bench_diff, which prints the time of each
# diff and the peak memory. Target: under 1 s and 64 MiB each.
#     bench/diff_bench.sh [PORTS]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release -S "$source_dir" >/dev/null
cmake --build "$source_dir/build/release" --target velm_bench_diff -j 3 >/dev/null
/usr/bin/time -f "whole run: %e s, peak RSS %M KiB" "$source_dir/build/release/bench/velm_bench_diff" "${1:-4096}"
