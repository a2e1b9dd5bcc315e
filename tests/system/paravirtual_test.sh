#!/usr/bin/env bash
# velm against udev's own builtins on this machine's paravirtual NICs (a
# net device below a child of a PCI function, as virtio's virtioN): for
# each, velm's id_path equals what `udevadm test-builtin path_id` gives,
# its pci_slot_name, vendor, device and subsystem IDs are those udev has
# for the PCI function (PCI_SLOT_NAME, PCI_ID, PCI_SUBSYS_ID), and the
# Path= of the .link file velm -link writes for it is udev's ID_PATH.
#     paravirtual_test.sh VELM WORK_DIR
# Exits 77, saying why, where there is no such NIC or no udevadm or jq.
set -euo pipefail
velm=$1 work=$2

skip() {
    echo "SKIP: $*" >&2
    exit 77
}
for tool in udevadm jq; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages udev, jq)"
done
[[ -e ${velm} ]] || { echo "no velm at $velm" >&2; exit 1; }

pci_name='^0000:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]$'
nics=()
for link in /sys/class/net/*; do
    device=$(readlink -f "$link/device" 2>/dev/null) || continue
    [[ -n $device && ! ${device##*/} =~ $pci_name && ! $device =~ /usb ]] || continue
    function_dir=${device%/*}
    [[ ${function_dir##*/} =~ $pci_name ]] || continue
    nics+=("${link##*/} $function_dir")
done
((${#nics[@]} > 0)) || skip "this machine has no paravirtual NIC (a net device below a child of a PCI function)"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
same() {  # what, velm's, udev's
    if [[ ${2,,} == "${3,,}" ]]; then
        printf '  %-22s %-28s %s\n' "$1" "$2" "$3"
    else
        printf '  %-22s %-28s %s   <- differs\n' "$1" "$2" "$3"
        fail "$nic: $1 is $2 for velm, $3 for udev"
    fi
}

rm -rf "$work"
mkdir -p "$work/network"
# A slot record for each NIC, so that velm names it and writes its .link file.
slots=$work/slots.cfg
: >"$slots"
n=0
for entry in "${nics[@]}"; do
    function_dir=${entry#* }
    n=$((n + 1))
    printf 'TYPE="41"\nNAME="PV%d"\nBUS:DEV.FUN="%s"\n\n' "$n" "${function_dir##*/0000:}" >>"$slots"
done
"$velm" -json -smbios_cfg "$slots" >"$work/velm.json"
"$velm" -link "$work/network" -smbios_cfg "$slots" >"$work/link.out" 2>&1 || fail "velm -link: $(cat "$work/link.out")"

hex4() { printf '%04x' "$1"; }
for entry in "${nics[@]}"; do
    nic=${entry%% *} function_dir=${entry#* }
    port=$(jq -c --arg n "$nic" '.ports[] | select(.eth_name == $n)' "$work/velm.json")
    [[ -n $port ]] || { fail "$nic: not in velm -json"; continue; }
    udev_path=$(udevadm test-builtin path_id "/sys/class/net/$nic" 2>/dev/null | sed -n 's/^ID_PATH=//p')
    udev_props=$(udevadm info -q property -p "${function_dir#/sys}")
    prop() { sed -n "s/^$1=//p" <<<"$udev_props"; }
    net_id_function=$(udevadm test-builtin net_id "/sys/class/net/$nic" 2>&1 >/dev/null |
        sed -n 's/.*PCI device sysname "\([^"]*\)".*/\1/p' | head -n 1)
    name=$(jq -r '.panel_name // empty' <<<"$port" | tr 'A-Z' 'a-z')
    link_path=$(sed -n 's/^Path=//p' "$work/network/10-velm-$name.link" 2>/dev/null || true)
    ids() { echo "$(hex4 "$(jq -r ".$1" <<<"$port")"):$(hex4 "$(jq -r ".$2" <<<"$port")")"; }

    echo "$nic (${function_dir##*/}, $(readlink -f "/sys/class/net/$nic/device" | sed 's|.*/||')):  velm  /  udev"
    same id_path "$(jq -r '.id_path' <<<"$port")" "$udev_path"
    same pci_slot_name "$(jq -r '.pci_slot_name' <<<"$port")" "$(prop PCI_SLOT_NAME)"
    [[ -z $net_id_function ]] || same "net_id's function" "$(jq -r '.pci_slot_name' <<<"$port")" "$net_id_function"
    same vendor:device "$(ids vendor_id device_id)" "$(prop PCI_ID)"
    same subsystem "$(ids subsystem_vendor_id subsystem_device_id)" "$(prop PCI_SUBSYS_ID)"
    same "-link's Path=" "$link_path" "$udev_path"
done
((failures == 0)) || exit 1
echo "all equal"
