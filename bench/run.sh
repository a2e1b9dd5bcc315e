#!/usr/bin/env bash
# The benchmark: velm over fake appliances of 64 to 512 ports and as many
# slot records, against the floor of the file reads its report needs.
# Not part of the test suite.
#     bench/run.sh [PORTS...]        (default: 64 128 256 512)
# Builds the release preset; for each size generates a machine in a scratch
# directory (velm_bench_machine), checks that velm lists every port in its
# slot, times the floor and three velm commands as whole processes with
# hyperfine (in 10 rounds of 3 warm-up runs and 15 timed runs of each
# command, taking turns; VELM_BENCH_ROUNDS and VELM_BENCH_RUNS change those;
# the median of all timed runs counts), takes each one's peak memory from
# /usr/bin/time -v, and prints a table and the targets (at 512 ports, and
# from 64 to 512); exits with 1 when one is missed. Needs hyperfine and time
# (Debian packages of those names) and python3.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(64 128 256 512)
rounds=${VELM_BENCH_ROUNDS:-10}
runs=${VELM_BENCH_RUNS:-15}

for tool in hyperfine /usr/bin/time python3 cmake; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/run.sh: $tool is missing (apt-get install hyperfine time python3 cmake)" >&2
        exit 1
    fi
done

cd "$source_dir"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build=$source_dir/build/release
machine=$build/bench/velm_bench_machine
floor=$build/bench/velm_bench_floor
velm=$build/tests/harness/velm_under_root

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ports in "${sizes[@]}"; do
    dir=$work/$ports
    "$machine" "$dir" "$ports"
    root=$dir/root
    config=$dir/velm.cfg

    # Every port listed with its slot record, and the floor reading them all.
    listed=$("$velm" "$root" -a | grep -cE '^eth[0-9]+ +[0-9a-f:.]{7} .* (Slot|Onboard LAN) [0-9]+ ' || true)
    read_configs=$("$floor" "$root" --count | sed -n 's/.* configs \([0-9]*\) .*/\1/p')
    if [[ $listed != "$ports" || $read_configs != "$ports" ]]; then
        echo "bench/run.sh: $ports ports generated, velm listed $listed in a slot, the floor read $read_configs" >&2
        exit 1
    fi

    names=(floor a legacy morsk)
    commands=(
        "'$floor' '$root'"
        "'$velm' '$root' -a"
        "'$velm' '$root' -a -config '$config' -legacy"
        "'$velm' '$root' -morsk.cfg"
    )
    # The machine may be shared: the floor and velm are timed in turns, in
    # several rounds that start with another command each time, so that a
    # change of load falls on all of them alike. -morsk.cfg writes into the
    # current directory.
    for round in $(seq "$rounds"); do
        arguments=()
        for k in "${!names[@]}"; do
            i=$(((k + round) % ${#names[@]}))
            arguments+=(-n "${names[$i]}" "${commands[$i]}")
        done
        (cd "$dir" && hyperfine -N --style none --warmup 3 --runs "$runs" \
            --export-json "$dir/times-$round.json" "${arguments[@]}" >/dev/null)
    done

    : >"$dir/memory.txt"
    for i in "${!names[@]}"; do
        kib=$(cd "$dir" && eval "/usr/bin/time -v ${commands[$i]}" 2>&1 >/dev/null |
            sed -n 's/.*Maximum resident set size (kbytes): //p')
        echo "${names[$i]} $kib" >>"$dir/memory.txt"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$source_dir/bench/table.py" "$work" "${sizes[@]}"
