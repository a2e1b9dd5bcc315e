"""Reading what a guest reported, filling the expected-output templates with
the guest's own facts, and comparing.

A template is the expected output with placeholders in Python's format
syntax: ``{slot1a.name:<15}``, ``{slot1a.pci}``, ``{slot1a.mac}``,
``{slot1a.bus}`` for the controller keyed ``slot1a`` in machine.py,
``{vlan.name}`` and ``{vlan.mac}`` (likewise ``bridge``, ``dummy``) for the
virtual interfaces, ``{i2c_root}`` for the number of the SMBus I801
adapter. Literal braces are doubled. Rows of virtual interfaces may stand
in any order: they are put into the order the guest's /sys/class/net
yields them, which changes from boot to boot.
"""

from __future__ import annotations

import difflib
import re
from dataclasses import dataclass, field
from pathlib import Path
from types import SimpleNamespace

import machine


@dataclass(frozen=True)
class Check:
    key: str  # the init script's name for the output
    template: str  # file under expected/
    what: str  # how the report names it
    absent: str = "the guest produced no output"


CHECKS = (
    Check("a", "a.txt", "velm -a"),
    Check("sysinfo", "sysinfo.txt", "velm -sysinfo"),
    Check("morsk", "morsk.txt", "velm -morsk.cfg (standard output)"),
    Check("morsk.cfg", "morsk.cfg.txt", "velm -morsk.cfg (the morsk.cfg it wrote)",
          absent="no morsk.cfg was written"),
    Check("a-config", "a-config.txt", "velm -a -config velm.cfg"),
    Check("sysinfo-no-sysfs-tables", "sysinfo.txt",
          "velm -sysinfo with /sys/firmware/dmi/tables hidden (only /dev/mem)"),
    Check("sysinfo-no-devmem", "sysinfo.txt",
          "velm -sysinfo with /dev/mem hidden (only the sysfs tables)"),
)


@dataclass
class Output:
    data: str
    status: int


@dataclass
class Report:
    """Everything one boot wrote on the results port."""

    outputs: dict[str, Output] = field(default_factory=dict)
    setup_failures: list[str] = field(default_factory=list)
    done: bool = False
    garbage: list[str] = field(default_factory=list)


def parse_results(raw: bytes) -> Report:
    report = Report()
    # What the firmware wrote on the port before the guest's script began.
    start = raw.find(b"@@@ START\n")
    if start < 0:
        report.garbage.append("no start marker from the guest")
        return report
    position = start + len(b"@@@ START\n")
    while position < len(raw):
        end = raw.find(b"\n", position)
        if end < 0:
            end = len(raw)
        line = raw[position:end].decode(errors="replace")
        position = end + 1
        begin = re.fullmatch(r"@@@ BEGIN (\S+) (\d+)", line)
        if begin:
            key, size = begin.group(1), int(begin.group(2))
            data = raw[position:position + size].decode(errors="replace")
            position += size
            end = raw.find(b"\n", position)
            if end < 0:
                end = len(raw)
            closing = raw[position:end].decode(errors="replace")
            position = end + 1
            match = re.fullmatch(r"@@@ END (\S+) (\d+)", closing)
            if not match or match.group(1) != key:
                report.garbage.append(f"output {key} not closed properly: {closing!r}")
                continue
            report.outputs[key] = Output(data, int(match.group(2)))
        elif line.startswith("@@@ SETUP-FAIL "):
            report.setup_failures.append(line[len("@@@ SETUP-FAIL "):])
        elif line == "@@@ DONE":
            report.done = True
        elif line.strip():
            report.garbage.append(line)
    return report


@dataclass
class Facts:
    namespace: dict[str, object]
    problems: list[str]
    lines: str
    # Names of the virtual interfaces in the order /sys/class/net yields
    # them; that order changes from boot to boot.
    virtual_order: list[str]


def _pci_components(target: str) -> list[str]:
    return [part for part in target.split("/") if re.fullmatch(r"0000:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]", part)]


def slot_records(table: bytes) -> set[tuple[int, str, int, int]]:
    """(type, designation, bus, devfn) of the type 9 and 41 structures."""
    records = set()
    offset = 0
    while offset + 4 <= len(table):
        kind, length = table[offset], table[offset + 1]
        end = table.find(b"\0\0", offset + length)
        if length < 4 or end < 0:
            break
        strings = table[offset + length:end].split(b"\0")
        index = table[offset + 4]
        name = strings[index - 1].decode(errors="replace") if 0 < index <= len(strings) else ""
        if kind == 9 and length >= 0x11:
            records.add((9, name, table[offset + 0x0F], table[offset + 0x10]))
        elif kind == 41 and length >= 0x0B:
            records.add((41, name, table[offset + 0x09], table[offset + 0x0A]))
        if kind == 127:
            break
        offset = end + 2
    return records


def expected_slot_records() -> list[tuple[int, str, int, int]]:
    """What machine.py puts into the table; every record is on bus 0."""
    bridges = {b.key: b for b in machine.BRIDGES}
    addresses = machine.onboard_addresses()
    return [
        (9, slot.designation, 0, machine.devfn_byte(bridges[slot.bridge].addr))
        for slot in machine.SLOT_RECORDS
    ] + [
        (41, onboard.designation, 0, machine.devfn_byte(addresses[onboard.nic][1]))
        for onboard in machine.ONBOARD_RECORDS
    ]


def read_facts(text: str, firmware: machine.Firmware) -> Facts:
    """The placeholders' values from the guest's own report, and whatever
    says that the guest is not the machine machine.py describes."""
    problems: list[str] = []
    nets: list[tuple[str, str, str]] = []
    subsystems: dict[str, str] = {}
    adapters: list[tuple[str, str]] = []
    anchor = None
    systab: list[str] = []
    dmi_table = None
    for line in text.splitlines():
        word, _, rest = line.partition(" ")
        if word == "net":
            name, mac, subsys, target = (rest.split(" ", 3) + ["", "", ""])[:4]
            nets.append((name, mac, target))
            subsystems[name] = subsys
        elif word == "dmi-table":
            dmi_table = bytes.fromhex(rest)
        elif word == "i2c":
            number, _, adapter_name = rest.partition(" ")
            adapters.append((number, adapter_name))
        elif word == "smbios-anchor":
            anchor = rest
        elif word == "efi-systab":
            systab.append(rest)

    namespace: dict[str, object] = {}
    by_chain = {}
    for name, mac, target in nets:
        components = _pci_components(target)
        if "/devices/virtual/" in target or not components:
            continue
        chain = tuple((int(c[8:10], 16), int(c[11], 16)) for c in components)
        by_chain[chain] = (name, mac, components[-1])
    for nic in machine.NICS:
        found = by_chain.get(machine.devfn_chain(nic.parent, nic.addr))
        if not found:
            problems.append(f"controller {nic.key} ({nic.parent} {nic.addr}) not seen by the guest")
            continue
        name, mac, location = found
        if mac != nic.mac:
            problems.append(f"controller {nic.key} has MAC {mac}, not {nic.mac}")
        wanted = f"0x{nic.subsys_ven:04x}:0x{nic.subsys:04x}"
        if subsystems.get(name) != wanted:
            problems.append(f"controller {nic.key} has subsystem IDs {subsystems.get(name)}, not {wanted}")
        namespace[nic.key] = SimpleNamespace(
            name=name, mac=mac, pci=location[5:], bus=location[5:7], dev=location[8:10], fun=location[11]
        )

    # The paravirtual NICs show only once their drivers are loaded.
    for nic in machine.PARAVIRTUAL_NICS:
        found = by_chain.get(machine.devfn_chain("pcie.0", nic.addr))
        if not found:
            continue
        name, mac, location = found
        if mac != nic.mac:
            problems.append(f"controller {nic.key} has MAC {mac}, not {nic.mac}")
        namespace[nic.key] = SimpleNamespace(
            name=name, mac=mac, pci=location[5:], bus=location[5:7], dev=location[8:10], fun=location[11]
        )

    virtual = {name: mac for name, mac, target in nets if "/devices/virtual/" in target}
    parent = namespace.get(machine.VLAN_PARENT)
    vlan_name = f"{parent.name}.{machine.VLAN_ID}" if parent else None
    for key, name in (("vlan", vlan_name), ("bridge", "br0"), ("dummy", "dummy0")):
        if name in virtual:
            namespace[key] = SimpleNamespace(name=name, mac=virtual[name])
        else:
            problems.append(f"virtual interface {name or key} not seen by the guest")

    root = next((number for number, adapter_name in adapters if "SMBus I801" in adapter_name), None)
    if root is None:
        problems.append("no SMBus I801 adapter in the guest")
    else:
        namespace["i2c_root"] = root.rpartition("-")[2]

    if dmi_table is None:
        problems.append("the guest shows no SMBIOS table in sysfs")
    else:
        seen = slot_records(dmi_table)
        for record in expected_slot_records():
            if record not in seen:
                problems.append(f"the firmware's SMBIOS table lacks {record}; it has {sorted(seen)}")
    if anchor is None or not anchor.startswith(firmware.anchor):
        problems.append(f"SMBIOS entry point anchor is {anchor!r}, wanted {firmware.anchor}")
    if firmware.efi and not any(line.startswith("SMBIOS3=") for line in systab):
        problems.append("the EFI system table lists no SMBIOS3 entry point")
    if not firmware.efi and systab:
        problems.append("a BIOS boot shows an EFI system table")
    order = [name for name, _, target in nets if "/devices/virtual/" in target]
    return Facts(namespace, problems, text, order)


def render(template: str, facts: Facts) -> str:
    """The template filled in. The rows of virtual interfaces (those that
    begin with a virtual interface's name in the 15-column name field) are
    listed in the order the guest's directory yields them, so the template
    may hold them in any order."""
    lines = template.format_map(facts.namespace).split("\n")
    rank = {f"{name:<15} ": index for index, name in enumerate(facts.virtual_order) if len(name) <= 15}
    rows = [index for index, line in enumerate(lines) if line[:16] in rank]
    ordered = sorted((lines[index] for index in rows), key=lambda line: rank[line[:16]])
    for index, line in zip(rows, ordered):
        lines[index] = line
    return "\n".join(lines)


def show_lines(text: str) -> list[str]:
    """Lines with a visible end, so that trailing blanks show in a diff."""
    return [line + "$" for line in text.split("\n")]


def diff(expected: str, actual: str, label: str) -> str:
    return "\n".join(
        difflib.unified_diff(
            show_lines(expected), show_lines(actual),
            fromfile=f"expected ({label}; every line ends at $)", tofile="actual", lineterm="", n=2,
        )
    )


def draft_template(actual: str, facts: Facts) -> str:
    """The actual output with the guest's facts turned back into
    placeholders: a starting point for a new expectation, to be read and
    corrected against the documented output before it is committed."""
    ports = {key: value for key, value in facts.namespace.items() if isinstance(value, SimpleNamespace)}
    lines = []
    owner = None
    for line in actual.replace("{", "{{").replace("}", "}}").split("\n"):
        row_owner = None
        for key, port in sorted(ports.items(), key=lambda item: -len(item[1].name)):
            if len(port.name) <= 15 and line.startswith(f"{port.name:<15} "):
                line = f"{{{key}.name:<15}} " + line[16:]
                row_owner = key
                break
            if line == f"eth_name: {port.name}":
                line = f"eth_name: {{{key}.name}}"
                owner = key
                break
        for key in ([row_owner] if row_owner else []) + sorted(ports):
            port = ports[key]
            line = line.replace(port.mac, f"{{{key}.mac}}")
            if hasattr(port, "pci"):
                line = line.replace(port.pci, f"{{{key}.pci}}")
        # morsk.cfg: the bus line of a record belongs to the record's port.
        if owner and hasattr(ports[owner], "bus") and line == f"BUS: {ports[owner].bus}":
            line = f"BUS: {{{owner}.bus}}"
        root = facts.namespace.get("i2c_root")
        if root is not None and re.fullmatch(rf"BUS: {root}\.\d+\.\d+", line):
            line = "BUS: {i2c_root}" + line[len(f"BUS: {root}"):]
        lines.append(line)
    draft = "\n".join(lines)
    try:
        if render(draft, facts) == actual:
            return draft
    except (KeyError, ValueError, AttributeError, IndexError):
        pass
    return actual.replace("{", "{{").replace("}", "}}")


@dataclass
class Outcome:
    firmware: str
    failures: list[str] = field(default_factory=list)
    passed: list[str] = field(default_factory=list)


def compare(report: Report, facts: Facts, expected_dir: Path, firmware: str) -> Outcome:
    outcome = Outcome(firmware)
    for check in CHECKS:
        title = f"{firmware}: {check.what} [expected/{check.template}]"
        output = report.outputs.get(check.key)
        if output is None:
            outcome.failures.append(f"{title}: {check.absent}")
            continue
        try:
            expected = render((expected_dir / check.template).read_text(), facts)
        except (KeyError, AttributeError, ValueError, IndexError) as error:
            outcome.failures.append(f"{title}: template cannot be filled: {error!r}")
            continue
        problems = []
        if output.status != 0:
            problems.append(f"exit status {output.status}, expected 0")
        if output.data != expected:
            problems.append(diff(expected, output.data, check.template))
        if problems:
            outcome.failures.append(f"{title} differs:\n" + "\n".join(problems))
        else:
            outcome.passed.append(title)
    return outcome
