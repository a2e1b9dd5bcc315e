# shellcheck shell=bash
# What the system tests share, sourced by each:
#   skip REASON...   exits 77 (ctest's skip) saying why
#   fail MESSAGE...  reports a failed check and counts it in $failures
failures=0

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
