#!/usr/bin/env bash
# velm -udev against velm -d for the same port, over the benchmark's
# machines (velm_bench_machine) of 8, 64 and 512 ports: udev runs -udev once
# per network device event at boot, and it must stay within 1.2 times -d.
#     bench/naming.sh [PORTS...]        (default: 8 64 512)
# Builds the release preset, times both with hyperfine (VELM_BENCH_RUNS
# timed runs each, default 30, after 5 warm-up runs) on the last module port
# with the machine's configuration file, prints the medians and their ratio,
# and exits with 1 when a ratio is above 1.2.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(8 64 512)
runs=${VELM_BENCH_RUNS:-30}

for tool in hyperfine python3 cmake; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/naming.sh: $tool is missing (apt-get install hyperfine python3 cmake)" >&2
        exit 1
    fi
done

cd "$source_dir"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build=$source_dir/build/release
machine=$build/bench/velm_bench_machine
velm=$build/tests/harness/velm_under_root

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-naming-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

missed=0
printf '%6s %12s %12s %7s\n' ports "-d ms" "-udev ms" ratio
for ports in "${sizes[@]}"; do
    dir=$work/$ports
    "$machine" "$dir" "$ports"
    root=$dir/root
    config=$dir/velm.cfg
    # The last port of the modules: the one -d finds last in the table.
    port=eth$((ports / 2 - 1))
    if ! "$velm" "$root" -udev "$port" -config "$config" | grep -q '^VELM_NAME='; then
        echo "bench/naming.sh: velm -udev $port named nothing on the $ports-port machine" >&2
        exit 1
    fi
    hyperfine -N --style none --warmup 5 --runs "$runs" --export-json "$dir/times.json" \
        -n d "'$velm' '$root' -d $port -config '$config'" \
        -n udev "'$velm' '$root' -udev $port -config '$config'" >/dev/null
    line=$(python3 - "$dir/times.json" <<'PY'
import json, statistics, sys
results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
d, udev = results["d"], results["udev"]
print(f"{d * 1000:.2f} {udev * 1000:.2f} {udev / d:.2f}")
PY
)
    read -r d_ms udev_ms ratio <<<"$line"
    printf '%6s %12s %12s %7s\n' "$ports" "$d_ms" "$udev_ms" "$ratio"
    if python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 1.2 else 1)" "$ratio"; then :; else missed=1; fi
done
if ((missed)); then
    echo "bench/naming.sh: -udev took more than 1.2 times -d" >&2
    exit 1
fi
echo "-udev within 1.2 times -d at every size"
