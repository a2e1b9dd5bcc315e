#!/usr/bin/env bash
# velm -link DIR where DIR sits below a directory another account owns: that
# account swaps DIR for a symlink to a root-only directory and back, as fast
# as it can, while root runs velm -link DIR 200 times. velm opens DIR once,
# without following a link in its place, and writes, renames and removes
# relative to that descriptor: not one file may land in the root-only
# directory, and no temporary file may be left anywhere.
#     link_race_test.sh MACHINE_MAKER VELM_UNDER_ROOT WORK_DIR
# Runs as root in a private mount namespace with a scratch tmpfs; exits 77,
# saying why, where root, setpriv, the account or the namespace is missing.
set -euo pipefail
maker=$1 under_root=$2 work=$3
runs=${VELM_LINK_RACE_RUNS:-200}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}
[[ $(id -u) == 0 ]] || skip "needs root (velm runs as root, a second account swaps the directory)"
command -v setpriv >/dev/null || skip "setpriv is missing (Debian package util-linux)"
# The other account cannot run a python3 of root's own (pyenv and the like).
python=$(PATH=/usr/bin:/bin command -v python3) || skip "python3 is missing (Debian package python3)"
id nobody >/dev/null 2>&1 || skip "no account nobody to race with"
unshare -m --propagation private true 2>/dev/null || skip "private mount namespaces are not allowed here"

rm -rf "$work"
mkdir -p "$work"
"$maker" "$work/machine"

# Everything the race touches lives on a tmpfs of the namespace's own.
arena=$(mktemp -d /tmp/velm-link-race.XXXXXX)
trap 'rmdir "$arena" 2>/dev/null || true' EXIT

unshare -m --propagation private bash -s "$under_root" "$work" "$arena" "$runs" "$python" <<'INNER'
set -euo pipefail
under_root=$1 work=$2 arena=$3 runs=$4 python=$5
mount -t tmpfs -o mode=0755 velm-link-race "$arena"
shared=$arena/shared   # the other account's
secret=$arena/secret   # root's own: nothing of velm's may land here
mkdir -m 0755 "$shared"
mkdir -m 0700 "$secret"
chown nobody: "$shared"
setpriv --reuid=nobody --regid=nogroup --clear-groups mkdir "$shared/links"

# The other account: links a directory, then a symlink to the secret one,
# in turns, each swap a pair of renames and links.
setpriv --reuid=nobody --regid=nogroup --clear-groups "$python" - "$shared" "$secret" "$arena/stop" <<'RACE' &
import os, sys
shared, secret, stop = sys.argv[1:]
links, away, bait = shared + "/links", shared + "/away", shared + "/bait"
swaps = 0
while not os.path.exists(stop):
    try:
        os.rename(links, away)             # the directory leaves DIR's place
        os.symlink(secret, bait)
        os.rename(bait, links)             # a link to the secret directory takes it
        os.unlink(links)
        os.rename(away, links)             # the directory comes back
        swaps += 1
    except OSError:
        pass
print(swaps, file=open(shared + "/swaps", "w"))
RACE
racer=$!

written=0 refused=0
for ((i = 0; i < runs; i++)); do
    if "$under_root" "$work/machine/root" -link "$shared/links" -config "$work/machine/velm.cfg" \
        >"$arena/out" 2>"$arena/err"; then
        written=$((written + 1))
    elif grep -q "cannot open the directory" "$arena/err"; then
        refused=$((refused + 1))
    else
        # A run that lost its directory half-way may fail; it must not write elsewhere.
        refused=$((refused + 1))
    fi
done
touch "$arena/stop"
wait "$racer"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
landed=$(find "$secret" -mindepth 1 | head -20)
[[ -z $landed ]] || fail "files landed in the root-only directory: $landed"
left=$(find "$arena" -name '*.link.*' | head -20)
[[ -z $left ]] || fail "temporary files were left: $left"
outside=$(find "$arena" -name '10-velm-*' -not -path "$shared/links/*" -not -path "$shared/away/*" | head -20)
[[ -z $outside ]] || fail "files outside the directory velm opened: $outside"
swaps=$(cat "$shared/swaps")
((swaps > 0)) || fail "the other account never swapped the directory"
((written > 0)) || fail "no run of velm -link wrote its files"
echo "velm -link under a racing account: $runs runs, $written wrote, $refused refused, $swaps swaps"
exit $((failures > 0))
INNER
