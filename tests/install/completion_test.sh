#!/usr/bin/env bash
# The bash completion loads in a plain bash without a word on stderr and
# completes what a user types, over a scratch interface directory.
#     completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Interfaces as sysfs shows them: links, plus bonding's plain file.
net=$scratch/sys/class/net
mkdir -p "$net" "$scratch/sys/devices/virtual/net/lo" "$scratch/sys/devices/virtual/net/br0"
for name in eth0 eth1 enp3s0; do
    mkdir -p "$scratch/sys/devices/pci0000:00/0000:00:1c.0/net/$name"
    ln -s "../../devices/pci0000:00/0000:00:1c.0/net/$name" "$net/$name"
done
ln -s ../../devices/virtual/net/lo "$net/lo"
ln -s ../../devices/virtual/net/br0 "$net/br0"
: >"$net/bonding_masters"
# Files to offer after the options that take one.
mkdir -p "$scratch/cwd/configs"
: >"$scratch/cwd/velm.cfg"
: >"$scratch/cwd/smbios.cfg"
: >"$scratch/cwd/rxm_name.cfg"

# The completions for a command line whose last word is being typed, one per
# line, sorted. The shell runs with -u, as some users' shells do.
complete_line() {
    (cd "$scratch/cwd" && bash --norc --noprofile -c '
        set -u
        _velm_net_dir=$1
        source "$2" || exit 1
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _velm
        ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' \
        _ "$net" "$completion" "$@")
}

expect() { # "expected completions, one per line" word...
    local expected=$1
    shift
    local actual
    actual=$(complete_line "$@" 2>&1) || true
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: completing '$*'" >&2
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
        failures=$((failures + 1))
    fi
}

lines() { printf '%s\n' "$@"; }

# Loading prints nothing and registers the function for velm.
loaded=$(bash --norc --noprofile -c 'set -u; source "$1" && complete -p velm' _ "$completion" 2>&1) ||
    { echo "FAIL: sourcing $completion: $loaded" >&2; failures=$((failures + 1)); }
[[ $loaded == "complete -F _velm velm" ]] ||
    { echo "FAIL: loading printed or registered: $loaded" >&2; failures=$((failures + 1)); }

# Operations.
expect "$(lines -V -a -check -d -f -json -morsk.cfg -o -p -support -sysinfo)" velm ""
expect "-json" velm -j
expect "-check" velm -c
expect "$(lines -support -sysinfo)" velm -s
expect "-morsk.cfg" velm -m

# Feature words after -f, whatever the case typed.
expect POE velm -f P
expect POE velm -f po
expect "$(lines A_BYPASS A_BYPASS_I2C)" velm -f A_B
expect "$(lines NCSI NCSI/1PPS)" velm -f NC
expect "$(lines 1PPS A_BYPASS A_BYPASS_I2C L_BYPASS N/A NCSI NCSI/1PPS POE)" velm -f ""

# Interface names after -d: links only, not bonding_masters.
expect "$(lines br0 enp3s0 eth0 eth1 lo)" velm -d ""
expect "$(lines eth0 eth1)" velm -d eth

# File names after -o and the file options; both files of -diag.
expect "$(lines configs rxm_name.cfg smbios.cfg velm.cfg)" velm -o ""
expect velm.cfg velm -a -config v
expect smbios.cfg velm -sysinfo -smbios_cfg s
expect rxm_name.cfg velm -a -legacy -sys_RXM_cfg r
expect configs velm -a -diag co
expect smbios.cfg velm -a -diag configs s
expect "$(lines 0 1 2)" velm -a -ML ""

# Trailing options after the operation, its argument and other options.
all_options=$(lines -F -ML -config -diag -legacy -novlan -smbios_cfg -sort_slotname -sys_RXM_cfg -vm)
expect "$all_options" velm -a ""
expect "$all_options" velm -d eth0 -
expect "$(lines -smbios_cfg -sort_slotname -sys_RXM_cfg)" velm -f POE -s
expect "$(lines -legacy)" velm -sysinfo -config velm.cfg -l
expect "$all_options" velm -a -diag a b ""
expect "$all_options" velm -json ""
expect "$all_options" velm -check ""
# Nothing is guessed for a PCI location, nor offered after -V.
expect "" velm -p ""
expect "" velm -V ""

exit "$failures"
