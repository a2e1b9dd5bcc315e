#!/usr/bin/env bash
# The naming operations against the real tools, as root in private
# namespaces, over the fake machine of velm_naming_machine:
#   - systemd's own .link parser accepts every file velm -link writes;
#   - udev, with the installed 70-velm.rules and a fake sysfs over /sys,
#     imports the VELM_* properties and renames ifb devices that stand for
#     the ports through the generated .link files;
#   - velm -ipbatch | ip -force -batch -, twice, sets altnames and aliases.
#     naming_test.sh MACHINE_MAKER VELM_UNDER_ROOT VELM BUILD_DIR WORK_DIR
# Exits 77, saying why, where root, the tools or the namespaces are missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
maker=$1 under_root=$2 velm=$3 build_dir=$4 work=$5

require_namespaces "mount and network namespaces, ifb devices" "udevadm ip python3" "udev, iproute2, python3" \
    ip link add name velmprobe type ifb
[[ -e ${velm} ]] || { echo "no velm at $velm" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
machine=$work/machine
"$maker" "$machine"
root=$machine/root

# What the test build installs, the rule among it, below a scratch DESTDIR.
stage=$work/stage
DESTDIR=$stage cmake --install "$build_dir" --prefix /usr >"$work/install.log"
rule=$stage/usr/lib/udev/rules.d/70-velm.rules
[[ -f $rule ]] || { echo "no 70-velm.rules installed below $stage" >&2; exit 1; }

# velm -link over the fake machine into a fresh directory.
write_links() { # directory config [-rename]
    rm -rf "$1"
    mkdir -p "$1"
    "$under_root" "$root" -link "$1" "${@:3}" -config "$2" >"$1.out" 2>"$1.err" ||
        fail "velm -link $* exited with $?: $(cat "$1.err")"
}

# --- systemd's parser -------------------------------------------------------
# Every file velm wrote is parsed, and none of its lines is ignored.
check_parsed() { # directory
    local log=$1.parse f
    unshare -m --propagation private sh -c '
        mount --bind "$1" /etc/systemd/network &&
        SYSTEMD_LOG_LEVEL=debug udevadm test-builtin net_setup_link /sys/class/net/lo' _ "$1" >"$log" 2>&1 || true
    for f in "$1"/*.link; do
        grep -qF "Parsed configuration file \"/etc/systemd/network/${f##*/}\"" "$log" ||
            fail "systemd did not parse ${f##*/}: $(cat "$log")"
    done
    if grep -E '^/etc/systemd/network/.*(ignoring|invalid|not valid)' "$log" >&2; then
        fail "systemd ignored lines of the files in $1 (above)"
    fi
}

expect_files() { # directory expected-names...
    local actual
    actual=$(cd "$1" && ls)
    local expected
    expected=$(printf '%s\n' "${@:2}" | LC_ALL=C sort)
    [[ $actual == "$(LC_ALL=C sort <<<"$expected")" ]] || fail "files in $1: $(echo $actual), expected $(echo $expected)"
}

links=$work/links
write_links "$links" "$machine/velm.cfg" -rename
expect_files "$links" 10-velm-MGMT.link 10-velm-lan3.link 10-velm-slot1p1.link 10-velm-slot1p2.link \
    10-velm-WAN.link 10-velm-usbp1.link
check_parsed "$links"

# Names with a space, UTF-8, 0xFF, one too long and one two ports share:
# each port falls back to its slot-and-port name, and systemd takes every
# line, the long name as an alternative name among them.
tricky=$work/tricky-links
write_links "$tricky" "$machine/tricky.cfg"
expect_files "$tricky" 10-velm-lan1.link 10-velm-lan3.link 10-velm-slot1p1.link 10-velm-slot1p2.link \
    10-velm-slot2p1.link 10-velm-usbp1.link
grep -qx 'AlternativeName=Uplink-To-Core-Switch' "$tricky/10-velm-slot1p1.link" ||
    fail "the long panel name is no alternative name: $(cat "$tricky/10-velm-slot1p1.link")"
check_parsed "$tricky"

# --- udev with the installed rule -------------------------------------------
# ip -j link as "ifindex name altname..." lines, the alias after a "|".
links_now() {
    ip -j link | python3 -c '
import json, sys
for link in json.loads(sys.stdin.buffer.read().decode("utf-8", "replace")):
    print(link["ifindex"], link["ifname"], *link.get("altnames", []), "|", link.get("ifalias", ""))'
}

# Inside the namespaces: ifb devices with the ports' names and ifindexes, the
# fake sysfs over /sys, the staged velm and rule over their directories, the
# platform configuration as /etc/velm/velm.cfg and the .link files as
# /etc/systemd/network; then one udev add event per port.
udev_run() {
    set -e
    while read -r name index; do ip link add name "$name" index "$index" type ifb; done <"$machine/ports"
    mkdir -p "$work/etc/velm"
    cp "$machine/velm.cfg" "$work/etc/velm/velm.cfg"
    mount --bind "$root/sys" /sys
    mount -t tmpfs tmpfs /run
    mkdir -p /run/udev
    mount -t overlay overlay -o "lowerdir=$stage/usr/sbin:/usr/sbin" /usr/sbin
    mount -t overlay overlay -o "lowerdir=${rule%/*}:/usr/lib/udev/rules.d" /usr/lib/udev/rules.d
    mount -t overlay overlay -o "lowerdir=$work/etc:/etc" /etc
    mount --bind "$links" /etc/systemd/network
    if [[ -e /dev/mem ]]; then mount --bind /dev/null /dev/mem; fi
    while read -r name index; do
        SYSTEMD_DEVICE_VERIFY_SYSFS=0 udevadm test --action=add "/sys/class/net/$name" >"$work/udev-$name.log" 2>&1 ||
            echo "udevadm test $name exited with $?" >&2
    done <"$machine/ports"
    links_now
}
export -f udev_run links_now
export work machine root stage rule links
unshare -m -n --propagation private bash -c udev_run >"$work/udev-links.txt" 2>"$work/udev.err" ||
    fail "the udev run failed: $(cat "$work/udev.err")"

# The properties came through the installed rule, from the configured run.
for name in eth0 eth1 eth2 eth3 eth4 eth5; do
    log=$work/udev-$name.log
    grep -qF "70-velm.rules:" "$log" || fail "$name: 70-velm.rules did not run: $(cat "$log")"
    grep -qF "Importing properties from results of '/usr/sbin/velm -udev $name -config /etc/velm/velm.cfg'" "$log" ||
        fail "$name: the rule did not run velm with /etc/velm/velm.cfg"
done
expect_property() { # port property
    grep -qxF "$2" "$work/udev-$1.log" || fail "$1: no $2 in udev's properties: $(grep ^VELM_ "$work/udev-$1.log")"
}
expect_property eth0 VELM_NAME=MGMT
expect_property eth0 VELM_SLOT=LAN1
expect_property eth0 VELM_FEATURE=NCSI
expect_property eth1 VELM_PANEL_DEFAULT=1
expect_property eth2 VELM_FEATURE=A_BYPASS-C
expect_property eth2 VELM_BYPASS_CONTROL=1
expect_property eth2 'VELM_SLOT_ENC=Slot\x201'
expect_property eth4 VELM_ALTNAMES=slot2p1
expect_property eth5 VELM_NAME=usbp1
# velm's Path= is udev's own ID_PATH, for the PCI and the USB port.
expect_property eth2 ID_PATH=pci-0000:01:00.0
expect_property eth5 ID_PATH=pci-0000:00:14.0-usb-0:1:1.0
grep -q '^VELM_NAME=' "$work/udev-eth6.log" && fail "eth6, in no slot, got a name: $(grep ^VELM_ "$work/udev-eth6.log")"

# Each port renamed by its file, with its alternative names.
expect_link() { # listing ifindex name altname...
    local line
    line=$(grep "^$2 " "$1" | cut -d'|' -f1) || true
    [[ " $line " == *" $2 $3 "* ]] || fail "ifindex $2 is not named $3: $line"
    local alt
    for alt in "${@:4}"; do
        [[ " $line " == *" $alt "* ]] || fail "ifindex $2 ($3) lacks the altname $alt: $line"
    done
}
listing=$work/udev-links.txt
expect_link "$listing" 10 MGMT lan1
expect_link "$listing" 11 lan3 LAN3
expect_link "$listing" 12 slot1p1
expect_link "$listing" 13 slot1p2
expect_link "$listing" 14 WAN slot2p1
expect_link "$listing" 15 usbp1
# No file for the port in no slot: 99-default.link names it as systemd does.
expect_link "$listing" 16 enp94s0

# --- ip -batch --------------------------------------------------------------
# Twice: the second run meets the altnames of the first ("File exists") and
# goes on; nothing is lost.
ip_run() { # config
    set -e
    while read -r name index; do ip link add name "$name" index "$index" type ifb; done <"$machine/ports"
    "$under_root" "$root" -ipbatch -config "$1" >"$1.batch" 2>"$1.velm"
    ip -force -batch - <"$1.batch" 2>"$1.first" || echo "first run: $(cat "$1.first")" >&2
    ip -force -batch - <"$1.batch" 2>"$1.second" && echo "the second run met no existing altname" >&2
    grep -q "File exists" "$1.second" || echo "second run: $(cat "$1.second")" >&2
    links_now
}
export -f ip_run
export under_root
for config in velm tricky; do
    cp "$machine/$config.cfg" "$work/$config.cfg"
    unshare -n bash -c 'ip_run "$1"' _ "$work/$config.cfg" >"$work/ip-$config.txt" 2>"$work/ip-$config.err" || true
    [[ -s $work/ip-$config.err ]] && fail "ip -batch with $config.cfg: $(cat "$work/ip-$config.err")"
done
listing=$work/ip-velm.txt
expect_link "$listing" 10 eth0 MGMT lan1
expect_link "$listing" 11 eth1 lan3 LAN3
expect_link "$listing" 12 eth2 slot1p1
expect_link "$listing" 14 eth4 WAN slot2p1
expect_link "$listing" 15 eth5 usbp1
expect_alias() { # listing ifindex alias
    local line
    line=$(grep "^$2 " "$1") || true
    [[ ${line#*| } == "$3" ]] || fail "ifindex $2 has the alias '${line#*| }', expected '$3'"
}
expect_alias "$listing" 10 "MGMT | LAN1 | Onboard | NCSI"
expect_alias "$listing" 12 "1 | Slot 1 | RXM-Z317 | A_BYPASS-C seg 4"
expect_alias "$listing" 16 ""
listing=$work/ip-tricky.txt
expect_link "$listing" 12 eth2 slot1p1 Uplink-To-Core-Switch
expect_link "$listing" 10 eth0 lan1
expect_alias "$listing" 12 "Uplink-To-Core-Switch | Slot 1 | RXM-Z317 | A_BYPASS-C seg 4"
expect_alias "$listing" 10 "Wän 1 | LAN1 | Onboard | NCSI"

if ((failures > 0)); then
    echo "$failures check(s) failed; the logs are in $work" >&2
    exit 1
fi
echo "naming against udev, systemd and ip: all checks passed"
