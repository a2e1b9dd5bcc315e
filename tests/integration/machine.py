"""The guest machine: its PCIe topology, its network controllers, its SMBIOS
slot records, and the QEMU command line that builds it.

Everything the expectations refer to by name is defined here: each network
controller has a key (``mgmt``, ``slot1a`` ...) that the expected outputs use
as a placeholder prefix, e.g. ``{slot1a.name}`` or ``{slot1a.pci}``.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass
from pathlib import Path

# The PCI subsystem vendor ID of the appliance's own modules and LAN designs.
MODULE_VENDOR = 0x1D5A
INTEL = 0x8086


@dataclass(frozen=True)
class Bridge:
    """A PCIe port the guest's firmware gives a bus number to."""

    key: str
    driver: str  # pcie-root-port, x3130-upstream, xio3130-downstream
    parent: str  # "pcie.0" or the key of another bridge
    addr: str  # device.function on the parent bus, hexadecimal
    extra: str = ""  # further -device properties (chassis, slot ...)


@dataclass(frozen=True)
class Nic:
    """An e1000e controller; its subsystem IDs pick the catalogue row."""

    key: str
    parent: str
    addr: str
    mac: str
    subsys_ven: int
    subsys: int
    multifunction: bool = False


@dataclass(frozen=True)
class SlotRecord:
    """An SMBIOS type 9 system-slot record for a root port, as raw bytes."""

    designation: str
    bridge: str  # key of the root port the record names
    slot_id: int


@dataclass(frozen=True)
class OnboardRecord:
    """An SMBIOS type 41 onboard-device record; QEMU fills bus and devfn."""

    designation: str
    nic: str  # the key of an e1000e or paravirtual NIC, its QEMU device id
    instance: int


BRIDGES = (
    Bridge("rp1", "pcie-root-port", "pcie.0", "1c.0", "multifunction=on,chassis=1,slot=1"),
    Bridge("rp2", "pcie-root-port", "pcie.0", "1c.1", "chassis=2,slot=2"),
    Bridge("up1", "x3130-upstream", "rp2", "00.0"),
    Bridge("swd0", "xio3130-downstream", "up1", "00.0", "chassis=3,slot=0"),
    Bridge("swd1", "xio3130-downstream", "up1", "01.0", "chassis=3,slot=1"),
)

NICS = (
    # Onboard: an Intel design without the appliance's IDs, two onboard designs
    # from the catalogue, the third one with I2C-controlled LAN bypass.
    Nic("mgmt", "pcie.0", "02.0", "52:54:00:12:00:01", INTEL, 0x0000),
    Nic("lan2", "pcie.0", "03.0", "52:54:00:12:00:02", MODULE_VENDOR, 0x3035),
    Nic("lan3", "pcie.0", "04.0", "52:54:00:12:00:03", MODULE_VENDOR, 0x3033),
    # A two-port A_BYPASS module behind a root port.
    Nic("slot1a", "rp1", "00.0", "52:54:00:12:01:01", MODULE_VENDOR, 0x002A, multifunction=True),
    Nic("slot1b", "rp1", "00.1", "52:54:00:12:01:02", MODULE_VENDOR, 0x002A),
    # Two modules behind a PCIe switch in the second root port.
    Nic("sw0", "swd0", "00.0", "52:54:00:12:02:01", MODULE_VENDOR, 0x0038),
    Nic("sw1", "swd1", "00.0", "52:54:00:12:02:02", MODULE_VENDOR, 0x0037),
)

SLOT_RECORDS = (
    SlotRecord("Slot 1", "rp1", 1),
    SlotRecord("Slot 2", "rp2", 2),
)

@dataclass(frozen=True)
class ParavirtualNic:
    """A NIC of a hypervisor's own design on bus 0, whose interface hangs off
    a child of its PCI function (virtio's "virtioN") or off the function
    itself (vmxnet3). Its driver loads only after the outputs compared with
    expected/, so that none of them lists it."""

    key: str  # also the QEMU device id, which the type 41 record names
    model: str  # the QEMU device
    addr: str
    mac: str
    modules: tuple[str, ...]  # loaded in this order
    designation: str  # of its type 41 record
    instance: int
    name: str  # the name velm proposes for it: the designation alone


PARAVIRTUAL_NICS = (
    ParavirtualNic("virtio0", "virtio-net-pci", "05.0", "52:54:00:12:0f:01", ("virtio_pci", "virtio_net"),
                   "VIRT1", 4, "virt1"),
    ParavirtualNic("vmxnet3", "vmxnet3", "06.0", "52:54:00:12:0f:02", ("vmxnet3",), "VMX1", 5, "vmx1"),
)

ONBOARD_RECORDS = (
    OnboardRecord("MGMT", "mgmt", 1),
    OnboardRecord("LAN2", "lan2", 2),
    # The descriptor: host I2C bus 0, no switches, bypass MCU segment 1.
    OnboardRecord("LAN3 (H.0.255.255.1)", "lan3", 3),
) + tuple(OnboardRecord(p.designation, p.key, p.instance) for p in PARAVIRTUAL_NICS)

# Kernel modules the guest loads, in this order; their dependencies come
# along in the initramfs.
GUEST_MODULES = ("e1000e", "i2c-i801", "i2c-smbus", "8021q", "bridge", "dummy")

# For -identify's checks: the virtio-net port, whose driver has no LED
# request. Its modules load only for those checks, after every output that
# expected/ holds; the other paravirtual NICs' after those checks.
IDENTIFY_VIRTIO = PARAVIRTUAL_NICS[0]
PARAVIRTUAL_MODULES = tuple(m for p in PARAVIRTUAL_NICS for m in p.modules)


def onboard_addresses() -> dict[str, tuple[str, str]]:
    """Parent bus and address of every device a type 41 record may name."""
    found = {n.key: (n.parent, n.addr) for n in NICS}
    found.update((p.key, ("pcie.0", p.addr)) for p in PARAVIRTUAL_NICS)
    return found


# Virtual interfaces the guest makes: a VLAN on the management port, a
# bridge, and the dummy interface the dummy module creates when loaded.
VLAN_PARENT = "mgmt"
VLAN_ID = 100
BRIDGE_MAC = "02:00:00:00:0b:01"
DUMMY_MAC = "02:00:00:00:0d:01"


@dataclass(frozen=True)
class Firmware:
    name: str
    entry_point_type: int  # 32 or 64, QEMU's smbios-entry-point-type
    anchor: str  # the entry point's anchor the guest must see
    efi: bool


FIRMWARES = (
    Firmware("seabios", 32, "_SM_", efi=False),
    Firmware("ovmf", 64, "_SM3_", efi=True),
)

OVMF_CODE = Path("/usr/share/OVMF/OVMF_CODE_4M.fd")
OVMF_VARS = Path("/usr/share/OVMF/OVMF_VARS_4M.fd")


def _devfn(addr: str) -> tuple[int, int]:
    dev, fun = addr.split(".")
    return int(dev, 16), int(fun, 16)


def devfn_byte(addr: str) -> int:
    dev, fun = _devfn(addr)
    return (dev << 3) | fun


def devfn_chain(parent: str, addr: str) -> tuple[tuple[int, int], ...]:
    """Device and function of every PCI device from the root complex down to
    the one at ``addr`` on ``parent``. Bus numbers are left out: the firmware
    assigns them, and the guest reports them."""
    bridges = {b.key: b for b in BRIDGES}
    chain = [_devfn(addr)]
    while parent != "pcie.0":
        bridge = bridges[parent]
        chain.append(_devfn(bridge.addr))
        parent = bridge.parent
    return tuple(reversed(chain))


def type9_structure(record: SlotRecord, handle: int) -> bytes:
    """A system-slot structure in the 2.6 layout, with its string set."""
    bridge = {b.key: b for b in BRIDGES}[record.bridge]
    if bridge.parent != "pcie.0":
        raise ValueError("slot records name root ports on bus 0 only")
    formatted = struct.pack(
        "<BBHBBBBBHBBHBB",
        9,  # type
        0x11,  # length of the formatted area
        handle,
        1,  # designation: string 1
        0xA9,  # PCI Express x8
        0x0B,  # data bus width x8
        0x04,  # in use
        0x04,  # long
        record.slot_id,
        0x04,  # 3.3 V
        0x01,  # PME
        0x0000,  # segment group
        0x00,  # bus
        devfn_byte(bridge.addr),
    )
    assert len(formatted) == 0x11
    return formatted + record.designation.encode("ascii") + b"\0\0"


def write_slot_blobs(directory: Path) -> list[Path]:
    """One file per type 9 structure: QEMU loads each ``-smbios file=`` as one
    structure and copies it into the table as it is."""
    directory.mkdir(parents=True, exist_ok=True)
    paths = []
    for index, record in enumerate(SLOT_RECORDS):
        path = directory / f"type9-{index}.bin"
        # Handles clear of the ones QEMU gives its own structures.
        path.write_bytes(type9_structure(record, 0x0900 + index))
        paths.append(path)
    return paths


def guest_settings() -> str:
    """Shell assignments the guest's init script reads."""
    nic = {n.key: n for n in NICS}[VLAN_PARENT]
    dev, fun = _devfn(nic.addr)
    if nic.parent != "pcie.0":
        raise ValueError("the VLAN's parent must sit on bus 0")
    return (
        f"MODULES='{' '.join(GUEST_MODULES)}'\n"
        f"NIC_COUNT={len(NICS)}\n"
        f"VLAN_PARENT=0000:00:{dev:02x}.{fun:x}\n"
        f"VLAN_ID={VLAN_ID}\n"
        f"BRIDGE_MAC={BRIDGE_MAC}\n"
        f"DUMMY_MAC={DUMMY_MAC}\n"
        f"IDENTIFY_MODULES='{' '.join(IDENTIFY_VIRTIO.modules)}'\n"
        f"IDENTIFY_VIRTIO_MAC={IDENTIFY_VIRTIO.mac}\n"
        f"LATE_MODULES='{' '.join(m for p in PARAVIRTUAL_NICS[1:] for m in p.modules)}'\n"
        f"PCI_NIC_COUNT={len(NICS) + len(PARAVIRTUAL_NICS)}\n"
    )


def qemu_command(
    qemu: str,
    firmware: Firmware,
    kernel: Path,
    initramfs: Path,
    run_dir: Path,
    slot_blobs: list[Path],
) -> list[str]:
    """The command line of one boot: q35, software emulation, no network
    back end, the kernel's console on the first serial port and the test's
    results on the second."""
    cmd = [
        qemu,
        "-machine", f"q35,smbios-entry-point-type={firmware.entry_point_type}",
        "-accel", "tcg",
        "-cpu", "max",
        "-m", "512",
        "-smp", "1",
        "-nodefaults",
        "-display", "none",
        "-no-reboot",
        "-kernel", str(kernel),
        "-initrd", str(initramfs),
        "-append", "console=ttyS0,115200 panic=-1 loglevel=6",
        "-serial", f"file:{run_dir / 'console.log'}",
        "-serial", f"file:{run_dir / 'results.log'}",
    ]
    if firmware.efi:
        vars_copy = run_dir / "OVMF_VARS.fd"
        vars_copy.write_bytes(OVMF_VARS.read_bytes())
        cmd += [
            "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={OVMF_CODE}",
            "-drive", f"if=pflash,format=raw,unit=1,file={vars_copy}",
        ]
    for bridge in BRIDGES:
        props = f"{bridge.driver},id={bridge.key},bus={bridge.parent},addr={bridge.addr}"
        if bridge.extra:
            props += "," + bridge.extra
        cmd += ["-device", props]
    for nic in NICS:
        props = (
            f"e1000e,id={nic.key},bus={nic.parent},addr={nic.addr},mac={nic.mac},"
            f"subsys_ven=0x{nic.subsys_ven:04x},subsys=0x{nic.subsys:04x}"
        )
        if nic.multifunction:
            props += ",multifunction=on"
        cmd += ["-device", props]
    for nic in PARAVIRTUAL_NICS:
        cmd += ["-device", f"{nic.model},id={nic.key},bus=pcie.0,addr={nic.addr},mac={nic.mac}"]
    for blob in slot_blobs:
        cmd += ["-smbios", f"file={blob}"]
    addresses = onboard_addresses()
    for record in ONBOARD_RECORDS:
        # QEMU writes the bus number when it builds the table, before the
        # firmware numbers the buses behind bridges.
        if addresses[record.nic][0] != "pcie.0":
            raise ValueError("onboard records name devices on bus 0 only")
        cmd += [
            "-smbios",
            f"type=41,designation={record.designation},kind=ethernet,"
            f"instance={record.instance},pcidev={record.nic}",
        ]
    return cmd
