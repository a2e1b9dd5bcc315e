"""velm against udev in the guest: for every PCI interface, velm's JSON
fields, its -udev slot name and the Path= of the .link file it wrote must
equal what udev's builtins (path_id, net_id) and the PCI function's uevent
give. The paravirtual NICs' type 41 records name them, so their panel
names, proposed names and .link files are checked against machine.py too.

The result is a table per NIC kind: field | velm | udev | equal."""

from __future__ import annotations

import json
import re
from dataclasses import dataclass

import expectations
import machine


@dataclass(frozen=True)
class Row:
    nic: str  # the key in machine.py
    interface: str
    field: str
    velm: str
    other: str  # udev's value, or what machine.py defines where udev has none
    source: str  # "udev" or "machine.py"

    @property
    def equal(self) -> bool:
        return self.velm == self.other


def properties(text: str) -> dict[str, str]:
    """KEY=VALUE lines, as udevadm, -udev and a uevent file print them."""
    found = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep and re.fullmatch(r"[A-Z][A-Z0-9_]*", key):
            found[key] = value
    return found


def link_settings(text: str) -> dict[str, list[str]]:
    """The settings of a .link file by key, each value in file order."""
    found: dict[str, list[str]] = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep and not line.startswith(("#", ";", "[")):
            found.setdefault(key.strip(), []).append(value.strip())
    return found


def location_of_path_name(name: str | None) -> str | None:
    """The PCI location ("bb:dd.f") that net_id's ID_NET_NAME_PATH encodes:
    en, an optional P<domain>, p<bus>s<slot>, f<function> for a device with
    several functions, in decimal; None for any other form."""
    match = re.fullmatch(r"en(?:P\d+)?p(\d+)s(\d+)(?:f(\d+))?(?:n\S+)?(?:d\d+)?", name or "")
    if not match:
        return None
    bus, slot, function = int(match.group(1)), int(match.group(2)), int(match.group(3) or 0)
    return f"{bus:02x}:{slot:02x}.{function:x}"


def kind_of(key: str) -> str:
    """How the test groups a NIC in the tables."""
    paravirtual = {p.key: p for p in machine.PARAVIRTUAL_NICS}
    if key in paravirtual:
        return paravirtual[key].model
    nic = {n.key: n for n in machine.NICS}[key]
    if nic.parent == "pcie.0":
        return "e1000e on the root bus (type 41 records)"
    bridge = {b.key: b for b in machine.BRIDGES}[nic.parent]
    if bridge.driver == "pcie-root-port":
        return "e1000e behind a root port (type 9 record)"
    return "e1000e behind the PCIe switch (platform configuration's slots)"


def _text(value: object) -> str:
    return "null" if value is None else str(value)


def _ids(port: dict, first: str, second: str) -> str:
    if port.get(first) is None or port.get(second) is None:
        return "null"
    return f"{port[first]:04X}:{port[second]:04X}"


def rows_for(key: str, interface: str, report: expectations.Report, port: dict,
             link_files: dict[str, str]) -> tuple[list[Row], list[str]]:
    """The compared fields of one interface, and what is missing for it."""
    missing = []

    def frame(prefix: str) -> dict[str, str]:
        output = report.outputs.get(f"{prefix}:{interface}")
        if output is None:
            missing.append(f"no {prefix} output for {interface}")
            return {}
        return properties(output.data)

    path_id, net_id, uevent, velm_udev = frame("path_id"), frame("net_id"), frame("uevent"), frame("velm-udev")
    udev_path = path_id.get("ID_PATH", "(none)")
    link_name = f"10-velm-{velm_udev.get('VELM_NAME', '')}.link"
    link = link_settings(link_files[link_name]) if link_name in link_files else {}
    if not link:
        missing.append(f"no .link file {link_name} for {interface}")
    onboard = port.get("slot_name") if port.get("slot_type") == 41 else None

    def row(field: str, velm: object, other: object, source: str = "udev") -> Row:
        return Row(key, interface, field, _text(velm), _text(other), source)

    rows = [
        row("id_path / ID_PATH", port.get("id_path"), udev_path),
        row("pci_slot_name / PCI_SLOT_NAME", port.get("pci_slot_name"), uevent.get("PCI_SLOT_NAME")),
        row("-udev VELM_PCI_SLOT_NAME / PCI_SLOT_NAME", velm_udev.get("VELM_PCI_SLOT_NAME"),
            uevent.get("PCI_SLOT_NAME")),
        row("vendor_id:device_id / PCI_ID", _ids(port, "vendor_id", "device_id"), uevent.get("PCI_ID")),
        row("subsystem IDs / PCI_SUBSYS_ID", _ids(port, "subsystem_vendor_id", "subsystem_device_id"),
            uevent.get("PCI_SUBSYS_ID")),
        row("pci_address / net_id's ID_NET_NAME_PATH", port.get("pci_address"),
            location_of_path_name(net_id.get("ID_NET_NAME_PATH"))),
        row("type 41 slot_name / ID_NET_LABEL_ONBOARD", onboard, net_id.get("ID_NET_LABEL_ONBOARD")),
        row("-link Path= / ID_PATH", " ".join(link.get("Path", [])) or None, udev_path),
    ]
    paravirtual = {p.key: p for p in machine.PARAVIRTUAL_NICS}.get(key)
    if paravirtual:
        # Named by their type 41 records: default panel names, and the
        # designation alone as the proposed name.
        rows += [
            row("panel_name", port.get("panel_name"), paravirtual.designation, "machine.py"),
            row("default_panel_name", port.get("default_panel_name"), True, "machine.py"),
            row("-udev VELM_NAME", velm_udev.get("VELM_NAME"), paravirtual.name, "machine.py"),
            row("-link AlternativeName=", " ".join(link.get("AlternativeName", [])) or None,
                f"{paravirtual.name} {paravirtual.designation}", "machine.py"),
        ]
    return rows, missing


def compare(report: expectations.Report, firmware: machine.Firmware) -> tuple[list[Row], list[str]]:
    """Every row of every PCI NIC, and the problems: missing outputs, and
    NICs the guest does not show."""
    problems = []
    facts_output = report.outputs.get("facts-udev")
    json_output = report.outputs.get("json")
    if facts_output is None or json_output is None:
        return [], ["the guest reported no facts or no -json document for the udev checks"]
    facts = expectations.read_facts(facts_output.data, firmware)
    problems += [f"guest differs from its definition: {problem}" for problem in facts.problems]
    try:
        document = json.loads(json_output.data)
    except json.JSONDecodeError as error:
        return [], [f"velm -json printed no JSON document: {error}"]
    if json_output.status != 0:
        problems.append(f"velm -json exited with {json_output.status}")
    link_output = report.outputs.get("link")
    if link_output is None or link_output.status != 0:
        problems.append(f"velm -link failed: {link_output.data if link_output else 'no output'}")
    ports = {port["eth_name"]: port for port in document.get("ports", [])}
    link_files = {key.partition(":")[2]: output.data for key, output in report.outputs.items()
                  if key.startswith("link-file:")}

    rows: list[Row] = []
    for key in [n.key for n in machine.NICS] + [p.key for p in machine.PARAVIRTUAL_NICS]:
        seen = facts.namespace.get(key)
        if seen is None:
            problems.append(f"{key}: no interface in the guest")
            continue
        port = ports.get(seen.name)
        if port is None:
            problems.append(f"{key}: {seen.name} is not in velm -json")
            continue
        found, missing = rows_for(key, seen.name, report, port, link_files)
        rows += found
        problems += [f"{key}: {text}" for text in missing]
    return rows, problems


def table(rows: list[Row]) -> str:
    """One table per NIC kind, in machine.py's order."""
    lines = []
    kinds: list[str] = []
    for row in rows:
        if kind_of(row.nic) not in kinds:
            kinds.append(kind_of(row.nic))
    for kind in kinds:
        lines.append(f"{kind}:")
        lines.append(f"  {'NIC':18} {'velm field / udev value':42} {'velm':28} {'udev (or machine.py)':28} equal")
        for row in rows:
            if kind_of(row.nic) != kind:
                continue
            other = row.other if row.source == "udev" else f"{row.other} ({row.source})"
            lines.append(f"  {row.nic + ' ' + row.interface:18} {row.field:42} {row.velm:28} {other:28} "
                         f"{'yes' if row.equal else 'NO'}")
        lines.append("")
    return "\n".join(lines)


def check(report: expectations.Report, firmware: machine.Firmware) -> tuple[expectations.Outcome, str]:
    outcome = expectations.Outcome(firmware.name)
    rows, problems = compare(report, firmware)
    title = f"{firmware.name}: velm against udev"
    outcome.failures += [f"{title}: {problem}" for problem in problems]
    for row in rows:
        if not row.equal:
            outcome.failures.append(f"{title}: {row.nic} ({row.interface}) {row.field}: velm {row.velm!r}, "
                                    f"{row.source} {row.other!r}")
    if rows and all(row.equal for row in rows):
        outcome.passed.append(f"{title}: {len(rows)} fields of {len({r.nic for r in rows})} NICs equal")
    return outcome, table(rows)
