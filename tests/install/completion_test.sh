#!/usr/bin/env bash
# A shell's completion for velm loads without a word on stderr and completes
# what a user types, over a scratch sysfs: the same cases for bash, zsh and
# fish. Skips (77) when the shell is not installed.
#     completion_test.sh bash|zsh|fish COMPLETION_FILE
set -euo pipefail
shell=$1
completion=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
failures=0
if ! command -v "$shell" >/dev/null; then
    echo "$shell is not installed: its completion is not tested"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Interfaces as sysfs shows them: links into the device tree, a PCI
# function's with a device link to the function; bonding's plain file.
sysfs=$scratch/sys
net=$sysfs/class/net
mkdir -p "$net"
interface() { # name device-directory [device-link-target]
    mkdir -p "$sysfs/devices/$2/net/$1"
    ln -s "../../devices/$2/net/$1" "$net/$1"
    [[ -z ${3-} ]] || ln -s "$3" "$sysfs/devices/$2/net/$1/device"
}
pci_interface() { # name path-of-the-function
    mkdir -p "$sysfs/devices/$2"
    interface "$1" "$2" "../../../${2##*/}"
}
pci_interface eth0 pci0000:00/0000:00:1c.0/0000:02:00.0
pci_interface eth1 pci0000:00/0000:00:1c.0/0000:02:00.1
# A second interface of one function: the function is offered once.
pci_interface eth2 pci0000:00/0000:00:1c.0/0000:02:00.0
pci_interface enp94s0f3 pci0000:5d/0000:5d:02.0/0000:5e:00.3
# Another PCI domain, which -p never matches, and a USB adapter.
pci_interface enP1p1s0 pci0001:00/0001:00:00.0/0001:01:00.0
mkdir -p "$sysfs/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0"
interface usb0 pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0 ../../../1-1:1.0
interface lo virtual/net/lo
interface br0 virtual/net/br0
: >"$net/bonding_masters"
# Files to offer after the options that take one.
mkdir -p "$scratch/cwd/configs"
: >"$scratch/cwd/velm.cfg"
: >"$scratch/cwd/smbios.cfg"
: >"$scratch/cwd/rxm_name.cfg"

# The velm whose -json document gives the panel names for -identify: two
# names, a null and one with a quote, which is not offered.
cat >"$scratch/velm" <<'STUB'
#!/bin/sh
[ "$1" = -json ] || exit 147
printf '%s\n' '{' '  "ports": [' '    {' '      "eth_name": "eth0",' '      "panel_name": "LAN3",' \
    '      "panel_name": "WAN 2",' '      "panel_name": null,' '      "panel_name": "a\"b",' '    }'
STUB
chmod +x "$scratch/velm"
export _velm_command=$scratch/velm

# The cases: a command line as typed (a trailing space starts a new word)
# and the completions expected for its last word, one per line, sorted.
lines=() expected=()
expect() { # "expected completions, one per line" "command line"
    expected+=("$1")
    lines+=("$2")
}
list() { printf '%s\n' "$@"; }

# Operations.
expect "$(list --help --version -V -a -capture -check -d -f -h -identify -ipbatch -json -link -metrics -morsk.cfg -o -p -replay -support -sysinfo -udev -verify -watch)" "velm "
expect "$(list --help --version)" "velm --"
expect "-h" "velm -h"
expect "-json" "velm -j"
expect "$(list -support -sysinfo)" "velm -s"
expect "$(list -replay)" "velm -r"
expect "$(list -metrics -morsk.cfg)" "velm -m"
expect "-metrics" "velm -me"
expect "$(list -verify)" "velm -ve"

# Feature words after -f, whatever the case typed.
expect POE "velm -f P"
expect POE "velm -f po"
expect "$(list A_BYPASS A_BYPASS_I2C)" "velm -f A_B"
expect "$(list NCSI NCSI/1PPS)" "velm -f NC"
expect "$(list 1PPS A_BYPASS A_BYPASS_I2C L_BYPASS N/A NCSI NCSI/1PPS POE)" "velm -f "

# Interface names after -d: links only, not bonding_masters, and not lo.
expect "$(list br0 enP1p1s0 enp94s0f3 eth0 eth1 eth2 usb0)" "velm -d "
expect "$(list eth0 eth1 eth2)" "velm -d eth"
expect "" "velm -d l"
expect "$(list eth0 eth1 eth2)" "velm -udev eth"

# Directories only after -link; -rename and -vfs among its options, and only there.
expect "configs" "velm -link "
expect "$(list -rename -root)" "velm -link configs -r"
expect "$(list -vfs -vm)" "velm -link configs -v"
expect "" "velm -a -ren"
expect "-vm" "velm -a -v"

# After -p the PCI functions behind the interfaces, in domain 0.
expect "$(list 02:00.0 02:00.1 5e:00.3)" "velm -p "
expect "$(list 02:00.0 02:00.1)" "velm -p 02:00."
expect "5e:00.3" "velm -p 5"

# File names after -o and the file options; both files of -diag.
expect "$(list configs rxm_name.cfg smbios.cfg velm.cfg)" "velm -o "
expect velm.cfg "velm -a -config v"
expect smbios.cfg "velm -sysinfo -smbios_cfg s"
expect rxm_name.cfg "velm -a -legacy -sys_RXM_cfg r"
expect configs "velm -a -diag co"
expect smbios.cfg "velm -a -diag configs s"
expect "$(list 0 1 2)" "velm -a -ML "
expect 1 "velm -udev eth0 -naming_scheme "
expect smbios.cfg "velm -sysinfo -dmi_dump s"
expect "$(list configs rxm_name.cfg smbios.cfg velm.cfg)" "velm -a -root "

# Captures: a file after -capture and -replay; -compare after -replay's
# file and nothing else there, and nowhere else.
expect velm.cfg "velm -capture v"
expect velm.cfg "velm -metrics v"
expect smbios.cfg "velm -replay s"
expect "-compare" "velm -replay smbios.cfg "
expect "-compare" "velm -replay smbios.cfg -c"
expect "" "velm -a -comp"

# At the appliance: interfaces and panel names after -identify; a file
# after -verify; -json after -watch and -verify's file, and only there.
expect "$(list LAN3 "WAN 2" br0 enP1p1s0 enp94s0f3 eth0 eth1 eth2 usb0)" "velm -identify "
expect "LAN3" "velm -identify L"
expect "$(list eth0 eth1 eth2)" "velm -identify eth"
expect smbios.cfg "velm -verify s"
expect "-json" "velm -verify smbios.cfg -j"
expect "-json" "velm -watch -j"
expect "" "velm -a -jso"

# Trailing options after the operation, its argument and other options.
all_options=$(list -F -ML -config -diag -dmi_dump -legacy -naming_scheme -novlan -root -smbios_cfg -sort_slotname -sys_RXM_cfg -vm)
expect "$all_options" "velm -a "
expect "$all_options" "velm -d eth0 -"
expect "$(list -smbios_cfg -sort_slotname -sys_RXM_cfg)" "velm -f POE -s"
expect "-legacy" "velm -sysinfo -config velm.cfg -l"
expect "$all_options" "velm -a -diag a b "
expect "$all_options" "velm -json "
expect "$all_options" "velm -p 5e:00.3 "
# Nothing at all after -V, --version or the help.
expect "" "velm -V "
expect "" "velm -V -legacy "
expect "" "velm --version "
expect "" "velm --help "
expect "" "velm -h -"

# Each shell completes the lines read from standard input and prints each
# line's completions, then a line "--"; what it says on stderr goes along.
complete_bash() {
    bash --norc --noprofile -c '
        set -u
        _velm_sysfs=$1
        source "$2" || exit 1
        while IFS= read -r line; do
            read -ra COMP_WORDS <<<"$line"
            [[ $line != *" " ]] || COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$line
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            _velm
            ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
            echo --
        done' _ "$sysfs" "$completion"
}
complete_zsh() {
    zsh -f "$here/completion_zsh.zsh" "$completion" "$sysfs"
}
# fish keeps its history and variables below these; not in the user's home.
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
# shellcheck disable=SC2016 # fish expands its own variables
complete_fish() {
    fish --no-config -c '
        set -g _velm_sysfs $argv[1]
        source $argv[2]; or exit 1
        while read -l line
            complete -C"$line" | string replace -r "\t.*" "" | string replace -r "/\$" "" | LC_ALL=C sort -u
            printf "%s\n" --
        end' "$sysfs" "$completion"
}

# Loading prints nothing but what registers the completion for velm.
case $shell in
bash)
    registered="complete -F _velm velm"
    loaded=$(bash --norc --noprofile -c 'set -u; source "$1" && complete -p velm' _ "$completion" 2>&1) || true
    ;;
zsh)
    # compinit finds it in $fpath by its #compdef line.
    registered=_velm
    mkdir "$scratch/functions"
    cp "$completion" "$scratch/functions/_velm"
    loaded=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit && compinit -u -D && print -r -- $_comps[velm]' \
        _ "$scratch/functions" 2>&1) || true
    ;;
fish)
    registered="complete --no-files velm -a '(__velm_complete)'"
    # shellcheck disable=SC2016
    loaded=$(fish --no-config -c 'source $argv[1]; and complete -c velm' "$completion" 2>&1) || true
    ;;
esac
if [[ $loaded != "$registered" ]]; then
    echo "FAIL: loading printed or registered: $loaded" >&2
    failures=$((failures + 1))
fi

output=$(cd "$scratch/cwd" && printf '%s\n' "${lines[@]}" | "complete_$shell" 2>&1) || true
blocks=()
block=
while IFS= read -r row; do
    if [[ $row == -- ]]; then
        blocks+=("$block")
        block=
    else
        block+=${block:+$'\n'}$row
    fi
done <<<"$output"
[[ -z $block ]] || blocks+=("$block")

for i in "${!lines[@]}"; do
    actual=${blocks[i]-"(no answer)"}
    if [[ $actual != "${expected[i]}" ]]; then
        echo "FAIL: $shell completing '${lines[i]}'" >&2
        diff <(printf '%s\n' "${expected[i]}") <(printf '%s\n' "$actual") >&2 || true
        failures=$((failures + 1))
    fi
done
if ((${#blocks[@]} > ${#lines[@]})); then
    echo "FAIL: $shell printed more than was asked: ${blocks[*]:${#lines[@]}}" >&2
    failures=$((failures + 1))
fi

((failures == 0))
