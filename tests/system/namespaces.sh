# Sourced by the system tests: what they need before they start, each
# missing piece a skip (exit 77) that says why.
#     require_namespaces WHAT-NEEDS-ROOT "TOOL..." "DEBIAN PACKAGES" LINK-PROBE...
# needs root, the tools, private mount and network namespaces, and in a
# network namespace of its own the command LINK-PROBE... to succeed (it
# creates the test's kind of device).

skip() {
    echo "SKIP: $*" >&2
    exit 77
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
