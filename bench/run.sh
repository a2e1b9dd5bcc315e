#!/usr/bin/env bash
# The benchmark: what velm costs its users, against a floor that does only
# the reads velm's report needs. Not part of the test suite or CI.
#     bench/run.sh [PORTS...]        (default: 8 64 128 256 512)
# Builds the release preset, then:
#  - for each size, generates a fake appliance of that many ports and slot
#    records (velm_bench_machine) with its platform configuration file,
#    checks that velm lists every port in its slot, and times the floor
#    (velm_bench_floor: static C; with --rules and --link-state also the
#    reads velm's rules and -json add, for comparison) and every command of
#    the table below as
#    whole processes with hyperfine (in rounds that take turns; the median of
#    all timed runs counts), with each one's peak memory and minor page
#    faults from /usr/bin/time -v (the medians of several runs);
#  - at 8, 64 and 512 ports counts the configuration-space bytes velm reads
#    per PCI function, from strace (and the floor's, for comparison);
#  - times a library loop of velm_open and velm_close (velm_bench_reopen) at
#    1 and 512 ports;
#  - runs the installed-form command over this machine itself, side by side
#    in one hyperfine run with the floor and the peers that are installed
#    (ip -br link, lspci -nn, lshw -c network -businfo, hwinfo --netcard), and
#    counts its configuration-space reads here too;
#  - measures -watch's latency and idle CPU time (as root, see below);
# then prints the tables and the targets and exits with 1 when one is missed.
# VELM_BENCH_ROUNDS and VELM_BENCH_RUNS (default 10 and 15) set the rounds and
# the timed runs per command in each, VELM_BENCH_MACHINE_RUNS (30) the runs
# on this machine, VELM_BENCH_MEMORY_RUNS (21) the runs whose median peak
# memory counts. VELM_BENCH_VELM_BUILD=DIR measures the velm of another
# build tree (an older one, say) with this tree's floor and machines; its
# library loop is timed when that tree has one. Needs hyperfine, time, strace (Debian packages of those
# names), python3 and cmake; run it as root, as velm is run, for the
# measurements of this machine.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(8 64 128 256 512)
rounds=${VELM_BENCH_ROUNDS:-10}
runs=${VELM_BENCH_RUNS:-15}
machine_runs=${VELM_BENCH_MACHINE_RUNS:-30}
memory_runs=${VELM_BENCH_MEMORY_RUNS:-21}

# The commands, one a line: a name, then velm's arguments, CONFIG standing
# for the machine's platform configuration file and PORT for one of its ports.
commands=(
    "a         -a"
    "legacy    -a -config CONFIG -legacy"
    "morsk     -morsk.cfg"
    "json      -json"
    "sysinfo   -sysinfo"
    "one_port  -d PORT"
    "udev      -udev PORT"
    "metrics   -metrics -"
)
# The peers timed beside velm on this machine, when installed.
peers=(
    "ip -br link"
    "lspci -nn"
    "lshw -c network -businfo"
    "hwinfo --netcard"
)

for tool in hyperfine /usr/bin/time strace python3 cmake; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench/run.sh: $tool is missing (apt-get install hyperfine time strace python3 cmake)" >&2
        exit 1
    fi
done

cd "$source_dir"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build=$source_dir/build/release
make_machine=$build/bench/velm_bench_machine
floor=$build/bench/velm_bench_floor
velm_build=${VELM_BENCH_VELM_BUILD:-$build}
reopen=$velm_build/bench/velm_bench_reopen
velm_under_root=$velm_build/tests/harness/velm_under_root
velm=$velm_build/cli/velm

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The name and the shell-quoted command line of a table entry, velm given as
# its first words: sets entry_name and entry_line; false when the entry needs
# a configuration file and there is none.
expand() { # ENTRY CONFIG PORT VELM_WORDS...
    local entry=$1 config=$2 port=$3
    shift 3
    entry_name=${entry%% *}
    local words word
    read -ra words <<<"${entry#* }"
    entry_line=$(printf "'%s' " "$@")
    for word in "${words[@]}"; do
        case $word in
        CONFIG) [[ -n $config ]] || return 1; word=$config ;;
        PORT) word=$port ;;
        esac
        entry_line+="'$word' "
    done
}

# hyperfine in DIR, its warnings kept in a log that is shown if it fails.
timed() { # DIR EXPORT RUNS ARGUMENTS...
    local dir=$1 export=$2 count=$3
    shift 3
    (cd "$dir" && hyperfine -N --style none --warmup 3 --runs "$count" --export-json "$export" "$@" \
        >/dev/null 2>"$export.log") || {
        cat "$export.log" >&2
        exit 1
    }
}

strace_config_reads() { # LOG COMMAND...
    local log=$1
    shift
    strace -y -s 0 -e trace=openat,read,pread64,lseek,close -o "$log" "$@" >/dev/null
    python3 "$source_dir/bench/config_reads.py" "$log"
}

echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ports in "${sizes[@]}"; do
    dir=$work/$ports
    "$make_machine" "$dir" "$ports"
    root=$dir/root

    # Every port listed with its slot record, and the floor reading them all.
    listed=$("$velm_under_root" "$root" -a | grep -cE '^eth[0-9]+ +[0-9a-f:.]{7} .* (Slot|Onboard LAN) [0-9]+ ' || true)
    read_configs=$("$floor" "$root" --count | sed -n 's/.* configs \([0-9]*\) .*/\1/p')
    if [[ $listed != "$ports" || $read_configs != "$ports" ]]; then
        echo "bench/run.sh: $ports ports generated, velm listed $listed in a slot, the floor read $read_configs" >&2
        exit 1
    fi

    if [[ $ports == 8 || $ports == 64 || $ports == 512 ]]; then
        {
            echo "velm $(strace_config_reads "$dir/strace-velm.log" "$velm_under_root" "$root" -a)"
            echo "floor $(strace_config_reads "$dir/strace-floor.log" "$floor" "$root")"
        } >"$dir/config_reads.txt"
        rm -f "$dir"/strace-*.log
    fi

    names=(floor floor_rules floor_link)
    lines=("'$floor' '$root'" "'$floor' '$root' --rules" "'$floor' '$root' --link-state")
    for entry in "${commands[@]}"; do
        expand "$entry" "$dir/velm.cfg" eth0 "$velm_under_root" "$root"
        names+=("$entry_name")
        lines+=("$entry_line")
    done
    # The machine may be shared: the commands are timed in turns, in several
    # rounds that start with another command each time, so that a change of
    # load falls on all of them alike. -morsk.cfg writes into the current
    # directory.
    for round in $(seq "$rounds"); do
        arguments=()
        for k in "${!names[@]}"; do
            i=$(((k + round) % ${#names[@]}))
            arguments+=(-n "${names[$i]}" "${lines[$i]}")
        done
        timed "$dir" "$dir/times-$round.json" "$runs" "${arguments[@]}"
    done

    # Peak memory varies from run to run with the addresses the program and
    # the C library are loaded at (the kernel maps code in windows around
    # each page fault): the median of several runs counts.
    : >"$dir/memory.txt"
    for i in "${!names[@]}"; do
        : >"$dir/memory-runs.txt"
        for _ in $(seq "$memory_runs"); do
            report=$(cd "$dir" && eval "/usr/bin/time -v ${lines[$i]}" 2>&1 >/dev/null)
            kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$report")
            faults=$(sed -n 's/.*Minor (reclaiming a frame) page faults: //p' <<<"$report")
            echo "$kib $faults" >>"$dir/memory-runs.txt"
        done
        kib=$(cut -d' ' -f1 "$dir/memory-runs.txt" | sort -n | sed -n "$(((memory_runs + 1) / 2))p")
        faults=$(cut -d' ' -f2 "$dir/memory-runs.txt" | sort -n | sed -n "$(((memory_runs + 1) / 2))p")
        echo "${names[$i]} $kib $faults" >>"$dir/memory.txt"
    done
done

# The library loop, at 1 port and at 512.
if [[ -x $reopen ]]; then
    "$make_machine" "$work/reopen-1" 1
    [[ -d $work/512 ]] || "$make_machine" "$work/512" 512
    {
        echo "1 $("$reopen" "$work/reopen-1/root" 2000)"
        echo "512 $("$reopen" "$work/512/root" 200)"
    } >"$work/reopen.txt"
fi

# This machine: the command as installed, the floor and the peers, side by
# side. The configuration file of a fake machine fits no real one: the
# commands that need one are left out here.
here=$work/machine
mkdir -p "$here"
port=
for link in /sys/class/net/*; do
    target=$(readlink "$link" || true)
    if [[ -n $target && $target != */devices/virtual/* ]]; then
        port=${link##*/}
        break
    fi
done
names=(floor velm_V support)
lines=("'$floor' /" "'$velm' -V" "'$velm' -support")
for entry in "${commands[@]}"; do
    expand "$entry" "" "${port:-lo}" "$velm" || continue
    names+=("$entry_name")
    lines+=("$entry_line")
done
for peer in "${peers[@]}"; do
    read -ra words <<<"$peer"
    command -v "${words[0]}" >/dev/null || continue
    names+=("$peer")
    lines+=("$peer")
done
arguments=()
for i in "${!names[@]}"; do arguments+=(-n "${names[$i]}" "${lines[$i]}"); done
timed "$here" "$here/times.json" "$machine_runs" "${arguments[@]}"
{
    echo "velm $(strace_config_reads "$here/strace-velm.log" "$velm" -a)"
    echo "floor $(strace_config_reads "$here/strace-floor.log" "$floor" /)"
} >"$here/config_reads.txt"

# -watch: the time from a link change to its line (median and maximum over
# 100 changes) and its CPU time over 10 s of silence, with veth devices in
# private namespaces (tests/system/link_watch.py); as root only, and with the
# fake machine maker of a test build (the release build has none).
naming_machine=${VELM_BENCH_TEST_BUILD:-$source_dir/build/test}/tests/system/velm_naming_machine
if [[ $(id -u) == 0 && -x $naming_machine ]]; then
    "$source_dir/tests/system/link_watch.sh" bench "$naming_machine" "$velm_under_root" "$work/watch" ||
        echo "the -watch figures could not be measured"
else
    echo "-watch figures left out: needs root and $naming_machine (cmake --build --preset test)"
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$source_dir/bench/table.py" "$work" "${sizes[@]}"
