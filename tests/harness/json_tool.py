#!/usr/bin/env python3
"""Reads the JSON document of `velm -json` from a file, with Python's own
parser and strictly (UTF-8 only, one document, no NaN, no repeated keys),
checks it against the documented schema and prints it in one of three forms:

    leaves FILE   one line per value: PATH TYPE [VALUE], e.g.
                  ports[0].bus int 1, ports[0].seg null,
                  ports[0].eth_name str "eth0" (strings JSON-quoted, ASCII)
    rows FILE     the port and virtual-interface rows of the terminal
                  report, rebuilt from the document
    sysinfo FILE  the lines of -sysinfo, rebuilt from the document
    findings FILE the lines of -check, rebuilt from the document

A document that does not parse or does not fit the schema prints
"error: ..." and exits with 1.
"""

import json
import sys

NULL = type(None)

PORT_KEYS = [
    ("eth_name", str),
    ("pci_address", (str, NULL)),
    ("bus", (int, NULL)),
    ("device", (int, NULL)),
    ("function", (int, NULL)),
    ("pci_slot_name", (str, NULL)),
    ("id_path", (str, NULL)),
    ("usb", bool),
    ("vendor_id", (int, NULL)),
    ("device_id", (int, NULL)),
    ("subsystem_vendor_id", (int, NULL)),
    ("subsystem_device_id", (int, NULL)),
    ("mac_address", (str, NULL)),
    ("slot_name", (str, NULL)),
    ("slot_type", (int, NULL)),
    ("no_slot", bool),
    ("panel_name", (str, NULL)),
    ("default_panel_name", bool),
    ("feature", str),
    ("feature_code", int),
    ("feature_mismatch", bool),
    ("seg", (int, NULL)),
    ("no_segment", bool),
    ("model", (str, NULL)),
    ("link", dict),
    ("physfn", (str, NULL)),
    ("vf_index", (int, NULL)),
]
LINK_KEYS = [
    ("operstate", (str, NULL)),
    ("carrier", (bool, NULL)),
    ("speed_mbps", (int, NULL)),
    ("duplex", (str, NULL)),
]
VIRTUAL_KEYS = [("eth_name", str), ("mac_address", (str, NULL))]
VERSION_KEYS = [("major", int), ("minor", int)]
ONBOARD_KEYS = [("slot_name", str), ("eth_name", str), ("model", (str, NULL))]
SLOT_KEYS = [("slot_name", str), ("module_model", (str, NULL))]
FINDING_KEYS = [
    ("severity", str),
    ("kind", str),
    ("record", (dict, NULL)),
    ("ports", list),
    ("file", (str, NULL)),
    ("line", (int, NULL)),
    ("message", str),
    ("advice", str),
]
RECORD_KEYS = [
    ("type", int),
    ("source", str),
    ("handle", (int, NULL)),
    ("designation", str),
    ("address", (str, NULL)),
]
SEVERITIES = ("error", "warning", "info")


# The shape this tool knows; a document of another version does not fit.
SCHEMA_VERSION = 1
TOP_KEYS = ["schema_version", "version", "ports", "virtual_interfaces", "system_info", "findings"]


class SchemaError(Exception):
    pass


def fits(value, types):
    types = types if isinstance(types, tuple) else (types,)
    # bool is an int to Python, but not to the schema.
    if isinstance(value, bool):
        return bool in types
    return isinstance(value, types)


def check_object(path, value, keys):
    if not isinstance(value, dict):
        raise SchemaError(f"{path} is not an object")
    names = [name for name, _ in keys]
    if list(value) != names:
        raise SchemaError(f"{path} has keys {list(value)}, not {names}")
    for name, types in keys:
        if not fits(value[name], types):
            raise SchemaError(f"{path}.{name} has the wrong type: {value[name]!r}")


def check_list(path, value, keys):
    if not isinstance(value, list):
        raise SchemaError(f"{path} is not a list")
    for i, item in enumerate(value):
        check_object(f"{path}[{i}]", item, keys)


def check_place(path, port):
    """pci_slot_name and id_path name the place that pci_address gives."""
    slot_name, id_path = port["pci_slot_name"], port["id_path"]
    if slot_name is not None:
        if port["usb"]:
            raise SchemaError(f"{path} is a USB adapter with a pci_slot_name")
        if slot_name != f"0000:{port['pci_address']}":
            raise SchemaError(f"{path}.pci_slot_name {slot_name!r} is not its pci_address in domain 0")
    if id_path is None:
        return
    if port["usb"]:
        if not id_path.startswith(f"pci-0000:{port['pci_address']}-usb-0:"):
            raise SchemaError(f"{path}.id_path {id_path!r} is not a USB path below its controller")
    elif slot_name is None or id_path != f"pci-{slot_name}":
        raise SchemaError(f"{path}.id_path {id_path!r} is not pci- and its pci_slot_name")


def check_findings(doc):
    names = [port["eth_name"] for port in doc["ports"]]
    check_list("findings", doc["findings"], FINDING_KEYS)
    for i, finding in enumerate(doc["findings"]):
        path = f"findings[{i}]"
        if finding["severity"] not in SEVERITIES:
            raise SchemaError(f"{path}.severity is {finding['severity']!r}")
        record = finding["record"]
        if record is not None:
            check_object(f"{path}.record", record, RECORD_KEYS)
            if record["source"] not in ("smbios", "override_file", "configuration"):
                raise SchemaError(f"{path}.record.source is {record['source']!r}")
            if (record["handle"] is None) != (record["source"] != "smbios"):
                raise SchemaError(f"{path}.record has a handle only if it is an SMBIOS record")
        for name in finding["ports"]:
            if name not in names:
                raise SchemaError(f"{path}.ports names {name!r}, which is no port")
        if finding["line"] is not None and (finding["line"] < 1 or finding["file"] is None):
            raise SchemaError(f"{path}.line is not a line of a file")


def check_schema(doc):
    if not isinstance(doc, dict) or list(doc) != TOP_KEYS:
        raise SchemaError(f"the top level is not {{{', '.join(TOP_KEYS)}}}")
    if not fits(doc["schema_version"], int) or doc["schema_version"] != SCHEMA_VERSION:
        raise SchemaError(f"schema_version is {doc['schema_version']!r}, not {SCHEMA_VERSION}")
    if not isinstance(doc["version"], dict) or list(doc["version"]) != ["libvelm", "velm"]:
        raise SchemaError("version is not {libvelm, velm}")
    for name in ("libvelm", "velm"):
        check_object(f"version.{name}", doc["version"][name], VERSION_KEYS)
    check_list("ports", doc["ports"], PORT_KEYS)
    for i, port in enumerate(doc["ports"]):
        if (port["physfn"] is None) != (port["vf_index"] is None):
            raise SchemaError(f"ports[{i}] has a physfn without a vf_index, or one without the other")
        located = [port[k] is not None for k in ("pci_address", "bus", "device", "function")]
        if any(located) and not all(located):
            raise SchemaError(f"ports[{i}] has half a PCI location")
        for first, second in (("vendor_id", "device_id"), ("subsystem_vendor_id", "subsystem_device_id")):
            if (port[first] is None) != (port[second] is None):
                raise SchemaError(f"ports[{i}] has half of the pair {first}, {second}")
        if all(located) and port["pci_address"] != "%02x:%02x.%x" % (port["bus"], port["device"], port["function"]):
            raise SchemaError(f"ports[{i}].pci_address does not match its bus, device and function")
        check_place(f"ports[{i}]", port)
        check_object(f"ports[{i}].link", port["link"], LINK_KEYS)
        if port["link"]["duplex"] not in (None, "full", "half"):
            raise SchemaError(f"ports[{i}].link.duplex is {port['link']['duplex']!r}")
    check_list("virtual_interfaces", doc["virtual_interfaces"], VIRTUAL_KEYS)
    info = doc["system_info"]
    check_object("system_info", info,
                 [("onboard_count", int), ("slot_count", int), ("onboard", list), ("slots", list)])
    check_list("system_info.onboard", info["onboard"], ONBOARD_KEYS)
    check_list("system_info.slots", info["slots"], SLOT_KEYS)
    check_findings(doc)


def load(path):
    def no_repeats(pairs):
        names = [name for name, _ in pairs]
        if len(set(names)) != len(names):
            raise ValueError(f"repeated keys in {names}")
        return dict(pairs)

    def no_constants(name):
        raise ValueError(f"{name} is not JSON")

    with open(path, "rb") as f:
        data = f.read()
    return json.loads(data.decode("utf-8"), object_pairs_hook=no_repeats, parse_constant=no_constants)


def leaves(path, value, out):
    if value is None:
        out.append(f"{path} null")
    elif isinstance(value, bool):
        out.append(f"{path} bool {'true' if value else 'false'}")
    elif isinstance(value, int):
        out.append(f"{path} int {value}")
    elif isinstance(value, float):
        out.append(f"{path} float {value!r}")
    elif isinstance(value, str):
        out.append(f"{path} str {json.dumps(value)}")
    elif isinstance(value, list):
        out.append(f"{path} list {len(value)}")
        for i, item in enumerate(value):
            leaves(f"{path}[{i}]", item, out)
    else:
        out.append(f"{path} object {' '.join(value)}")
        for name, item in value.items():
            leaves(name if path == "$" else f"{path}.{name}", item, out)


def row(name, location, usb, ids, subsystem_ids, mac, slot, panel, feature, seg, model):
    return (f"{name:<15} {location}{usb}{ids}{subsystem_ids}{mac:<17}  {slot:<25} {panel:<28} "
            f"{feature:<15} {seg:<3} {model} ")


def id_pair(first, second, blanks):
    if first is None:
        return "N/A  N/A " + blanks
    return "%04x %04x " % (first, second) + blanks[1:]


def rows(doc, out):
    for p in doc["ports"]:
        slot = p["slot_name"] if p["slot_name"] is not None else "(!!)" if p["no_slot"] else "N/A"
        panel = "N/A" if p["panel_name"] is None else p["panel_name"] + (" (*)" if p["default_panel_name"] else "")
        seg = str(p["seg"]) if p["seg"] is not None else "(?)" if p["no_segment"] else "N/A"
        out.append(row(p["eth_name"], p["pci_address"] or "N/A    ", "(u)  " if p["usb"] else "     ",
                       id_pair(p["vendor_id"], p["device_id"], " "),
                       id_pair(p["subsystem_vendor_id"], p["subsystem_device_id"], "  "),
                       p["mac_address"] or "N/A", slot, panel, p["feature"] + ("(!)" if p["feature_mismatch"] else ""),
                       seg, p["model"] or ""))
    for v in doc["virtual_interfaces"]:
        out.append(row(v["eth_name"], "N/A    ", "     ", "N/A  N/A  ", "N/A  N/A   ", v["mac_address"] or "N/A",
                       "N/A", "N/A", "unknown", "N/A", "ID not found"))


def sysinfo(doc, out):
    info = doc["system_info"]
    out.append(f"Onboard_cnt: {info['onboard_count']}")
    out.append(f"Slot_cnt: {info['slot_count']}")
    for device in info["onboard"]:
        out.append(f"{device['slot_name']}: {device['model'] or 'Onboard'}")
    for slot in info["slots"]:
        out.append(f"{slot['slot_name']}: {slot['module_model'] or ''}")


def escaped(text):
    """Control bytes as -check prints them: \\xNN."""
    return "".join("\\x%02x" % ord(c) if ord(c) < 0x20 or ord(c) == 0x7F else c for c in text)


def subject(doc, finding):
    record = finding["record"]
    if finding["file"] is not None:
        return "file " + escaped(finding["file"])
    if record is not None:
        source = {"smbios": "record 0x%04x" % (record["handle"] or 0), "override_file": "override",
                  "configuration": "switch slot"}[record["source"]]
        where = f" at {record['address']}" if record["address"] is not None else " (no address)"
        return f"type {record['type']} {source} \"{escaped(record['designation'])}\"{where}"
    if finding["ports"]:
        port = next(p for p in doc["ports"] if p["eth_name"] == finding["ports"][0])
        where = (" (USB)" if port["usb"] else " (no PCI address)" if port["pci_address"] is None
                 else " at 0000:" + port["pci_address"])
        return "port " + escaped(port["eth_name"]) + where
    return "slot table"


def findings(doc, out):
    for f in doc["findings"]:
        line = f"{f['severity']:<7} {f['kind']:<20} {subject(doc, f)}: {f['message']}"
        out.append(line + (f"; {f['advice']}" if f["advice"] else ""))
    counts = [sum(1 for f in doc["findings"] if f["severity"] == s) for s in SEVERITIES]
    out.append(f"summary: {counts[0]} error{'' if counts[0] == 1 else 's'}, "
               f"{counts[1]} warning{'' if counts[1] == 1 else 's'}, {counts[2]} info")


def label_value(text):
    """A label value of the exposition: backslash, quote and line feed
    escaped by the format, other control bytes as velm shows them (\\xNN)."""
    out = []
    for c in text:
        if c in '\\"':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append("\\\\x%02x" % ord(c))  # velm's \xNN, its backslash escaped
        else:
            out.append(c)
    return "".join(out)


def metrics(doc, out):
    """The samples of velm -metrics but its times, in its order."""
    for p in doc["ports"]:
        panel = "" if p["panel_name"] is None else p["panel_name"] + (" (*)" if p["default_panel_name"] else "")
        slot_type = "" if p["slot_type"] is None else str(p["slot_type"])
        labels = [("device", p["eth_name"]), ("panel", panel), ("slot", p["slot_name"] or ""),
                  ("slot_type", slot_type), ("module", p["model"] or ""), ("feature", p["feature"]),
                  ("pci_slot_name", p["pci_slot_name"] or ""),
                  ("bypass_segment", "" if p["seg"] is None else str(p["seg"]))]
        out.append("velm_port_info{" + ",".join(f'{k}="{label_value(v)}"' for k, v in labels) + "} 1")
    for severity in SEVERITIES:
        count = sum(1 for f in doc["findings"] if f["severity"] == severity)
        out.append(f'velm_findings{{severity="{severity}"}} {count}')
    out.append(f'velm_ports{{kind="physical"}} {len(doc["ports"])}')
    out.append(f'velm_ports{{kind="virtual"}} {len(doc["virtual_interfaces"])}')


def main():
    forms = {"leaves": None, "rows": rows, "sysinfo": sysinfo, "findings": findings, "metrics": metrics}
    if len(sys.argv) != 3 or sys.argv[1] not in forms:
        sys.exit("usage: json_tool.py leaves|rows|sysinfo|findings|metrics FILE")
    try:
        doc = load(sys.argv[2])
        check_schema(doc)
    except (ValueError, SchemaError) as e:  # JSONDecodeError and UnicodeDecodeError are ValueErrors
        print(f"error: {e}")
        sys.exit(1)
    out = []
    if sys.argv[1] == "leaves":
        leaves("$", doc, out)
    else:
        forms[sys.argv[1]](doc, out)
    sys.stdout.buffer.write("".join(line + "\n" for line in out).encode("utf-8"))


if __name__ == "__main__":
    main()
