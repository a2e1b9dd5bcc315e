# shellcheck shell=bash
# What the system tests share, sourced by each:
#   skip REASON...   exits 77 (ctest's skip) saying why
#   fail MESSAGE...  reports a failed check and counts it in $failures
#   require_namespaces WHAT-NEEDS-ROOT "TOOL..." "DEBIAN PACKAGES" LINK-PROBE...
#                    needs root, the tools, private mount and network
#                    namespaces, and in a network namespace of its own the
#                    command LINK-PROBE... to succeed (it creates the test's
#                    kind of device); each missing piece a skip that says why
failures=0

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

require_namespaces() {
    local why=$1 tools=$2 packages=$3 tool
    shift 3
    [[ $(id -u) == 0 ]] || skip "needs root ($why)"
    for tool in $tools; do
        command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages $packages)"
    done
    unshare -m -n --propagation private true 2>/dev/null || skip "private mount and network namespaces are not allowed here"
    unshare -n "$@" 2>/dev/null || skip "cannot create the devices: $* failed"
}
