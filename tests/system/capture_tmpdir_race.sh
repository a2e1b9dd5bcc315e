#!/usr/bin/env bash
# The temporary directory of an unpacked capture against a second account
# that swaps it for a symbolic link as fast as it can, while velm, as root,
# unpacks a capture 100 times in each of two TMPDIRs:
#   - one every account may write to, with the sticky bit (as /tmp): velm
#     unpacks every time, and no entry ever lands outside its directory;
#   - one the other account owns: velm refuses it every time, naming it.
# Either way nothing is left behind in TMPDIR.
#     capture_tmpdir_race.sh VELM_UNDER_ROOT ARCHIVE_TOOL WORK_DIR
# Exits 77, saying why, without root or setpriv.
set -euo pipefail
velm=$1 archive_tool=$2 work=$3
runs=${VELM_RACE_RUNS:-100}
attacker=65534

# shellcheck source=helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
[[ $(id -u) == 0 ]] || skip "needs root, to run velm as root and the swapping loop as another account"
command -v setpriv >/dev/null || skip "setpriv is missing (Debian package util-linux)"
command -v python3 >/dev/null || skip "python3 is missing"

rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
capture=$work/capture.tar.gz
python3 "$archive_tool" many 2000 "$capture"
chmod 644 "$capture"
# Where the other account would have root write: open to it, and watched.
target=$work/target
mkdir -m 777 "$target"
chown "$attacker:$attacker" "$target"

# The other account's loop: every new velm-* directory renamed away and a
# link to the target put in its place.
swapper() {
    local dir=$1
    setpriv --reuid="$attacker" --regid="$attacker" --clear-groups --inh-caps=-all -- bash -c '
        dir=$1 target=$2
        while :; do
            for entry in "$dir"/velm-*; do
                [[ -d $entry && ! -L $entry ]] || continue
                mv "$entry" "$dir/moved.$RANDOM" 2>/dev/null && ln -s "$target" "$entry" 2>/dev/null
            done
        done' swapper "$dir" "$target" &
    swapper_pid=$!
}

# What velm left in `dir`: any entry that is not the other account's.
left_by_velm() {
    find "$1" -mindepth 1 -maxdepth 1 -user 0 -printf '%f\n'
}

run_in() {
    local dir=$1 expect=$2 refused=0 unpacked=0
    swapper "$dir"
    for ((run = 0; run < runs; run++)); do
        out=$(TMPDIR=$dir "$velm" /nonexistent -a -root "$capture" 2>/dev/null) || true
        case $out in
            *"refused as TMPDIR"*) refused=$((refused + 1)) ;;
            *"folder do not exist"*) unpacked=$((unpacked + 1)) ;;  # unpacked; the capture has no ports
            *) fail "$dir, run $run: $out" ;;
        esac
    done
    kill "$swapper_pid"
    wait "$swapper_pid" 2>/dev/null || true
    echo "$dir: $unpacked unpacked, $refused refused"
    if [[ $expect == unpacked && $unpacked != "$runs" ]]; then fail "$dir: only $unpacked of $runs runs unpacked"; fi
    if [[ $expect == refused && $refused != "$runs" ]]; then fail "$dir: only $refused of $runs runs refused it"; fi
    if [[ -n $(find "$target" -mindepth 1 -print -quit) ]]; then
        fail "entries landed outside the temporary directory: $(find "$target" -mindepth 1 | head -5)"
    fi
    if [[ -n $(left_by_velm "$dir") ]]; then fail "left in $dir: $(left_by_velm "$dir" | head -5)"; fi
    if [[ -n $(find "$dir" -mindepth 1 -user 0 -print -quit) ]]; then
        fail "root's files below $dir: $(find "$dir" -mindepth 1 -user 0 | head -5)"
    fi
}

shared=$work/shared
mkdir -m 1777 "$shared"
run_in "$shared" unpacked

owned=$work/owned
mkdir -m 755 "$owned"
chown "$attacker:$attacker" "$owned"
run_in "$owned" refused

if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "PASS: nothing outside the temporary directory, nothing left in TMPDIR over $((2 * runs)) runs"
