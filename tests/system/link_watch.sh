#!/usr/bin/env bash
# velm -watch and -identify against the real kernel (link_watch.py), as root
# in private mount and network namespaces.
#     link_watch.sh test|bench MACHINE_MAKER VELM_UNDER_ROOT WORK_DIR
# Exits 77, saying why, where root, the tools or the namespaces are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/helpers.sh"
require_namespaces "mount and network namespaces, veth devices" "ip python3 unshare" "iproute2, python3, util-linux" \
    ip link add velmprobe type veth peer name velmpeer
exec unshare -m -n --propagation private python3 "$here/link_watch.py" "$@"
