#!/usr/bin/env bash
# velm -watch and -identify against the real kernel (link_watch.py), as root
# in private mount and network namespaces.
#     link_watch.sh test|bench MACHINE_MAKER VELM_UNDER_ROOT WORK_DIR
# Exits 77, saying why, where root, the tools or the namespaces are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
skip() {
    echo "SKIP: $*" >&2
    exit 77
}
[[ $(id -u) == 0 ]] || skip "needs root (mount and network namespaces, veth devices)"
for tool in ip python3 unshare; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, python3, util-linux)"
done
unshare -m -n --propagation private true 2>/dev/null || skip "private mount and network namespaces are not allowed here"
unshare -n ip link add velmprobe type veth peer name velmpeer 2>/dev/null || skip "cannot create veth devices"
exec unshare -m -n --propagation private python3 "$here/link_watch.py" "$@"
