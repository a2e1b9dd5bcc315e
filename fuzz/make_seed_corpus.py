#!/usr/bin/env python3
"""Writes the crafted seed inputs of every fuzz target into corpus/<target>/.

The inputs follow the layouts the targets' sources describe (a switch byte
first where a target has one). Run it again after changing a layout; inputs
the fuzzers found and that were merged into the corpus stay untouched.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


# SMBIOS structures, tables and entry points.

def structure(formatted, strings=()):
    data = bytes(formatted)
    for text in strings:
        data += text.encode("latin-1") + b"\0"
    data += b"\0"
    if not strings:
        data += b"\0"
    return data


def system_slot(name, bus, dev, fun, string_number=1):
    f = bytearray(0x11)
    f[0], f[1], f[4] = 9, 0x11, string_number
    f[0x0F], f[0x10] = bus, (dev << 3) | fun
    return structure(f, [name])


def onboard_device(name, bus, dev, fun):
    f = bytearray(0x0B)
    f[0], f[1], f[4], f[5], f[6] = 41, 0x0B, 1, 0x85, 1
    f[0x09], f[0x0A] = bus, (dev << 3) | fun
    return structure(f, [name])


def other(type_, strings=(), length=4):
    f = bytearray(length)
    f[0], f[1] = type_, length
    return structure(f, strings)


def checksum_byte(data, first, last):
    return (-sum(data[first:last + 1])) & 0xFF


def entry_v2(address, length, good=True):
    ep = bytearray(0x1F)
    ep[0:4] = b"_SM_"
    ep[5], ep[6], ep[7] = 0x1F, 2, 8
    ep[0x10:0x15] = b"_DMI_"
    struct.pack_into("<HI", ep, 0x16, length, address)
    ep[0x1E] = 0x28
    ep[0x15] = checksum_byte(ep, 0x10, 0x1E)
    ep[0x04] = checksum_byte(ep, 0x00, 0x1E)
    if not good:
        ep[0x04] ^= 1
    return bytes(ep)


def entry_v3(address, length, good=True):
    ep = bytearray(0x18)
    ep[0:5] = b"_SM3_"
    ep[6], ep[7], ep[8], ep[0x0A] = 0x18, 3, 2, 1
    struct.pack_into("<IQ", ep, 0x0C, length, address)
    ep[0x05] = checksum_byte(ep, 0x00, 0x17)
    if not good:
        ep[0x05] ^= 1
    return bytes(ep)


TABLE = (system_slot(" Slot 1 ", 3, 0, 0) + onboard_device("LAN1", 0, 0x19, 0)
         + other(1, ["Vendor", "Board"], 0x1B) + other(127))
ABNORMAL = TABLE + bytes([9, 0x11, 0, 0, 1]) + bytes(12) + b"x"


def smbios_seeds():
    fix = 0x80
    diag = [
        ("v2", fix | 0x1F, entry_v2(0xE1000, len(TABLE)), TABLE),
        ("v3", fix | 0x18, entry_v3(0xE1000, len(TABLE)), TABLE),
        ("v3_maximum_size", fix | 0x18, entry_v3(0xE1000, 0xFFFFFFFF), TABLE),
        ("v2_bad_checksum", 0x1F, entry_v2(0xE1000, len(TABLE), good=False), TABLE),
        ("abnormal", fix | 0x18, entry_v3(0xE1000, len(ABNORMAL)), ABNORMAL),
        ("truncated_entry_point", 0x10, entry_v3(0xE1000, len(TABLE))[:0x10], TABLE),
        ("no_anchor", 0x1F, bytes(0x1F), TABLE),
        ("designation_300", fix | 0x18, entry_v3(0, 0x1000), system_slot("S" * 300, 1, 0, 0)),
        ("string_number_past_the_set", fix | 0x18, entry_v3(0, 0x1000), system_slot("Slot", 1, 0, 0, 3)),
        ("last_byte_structure", fix | 0x18, entry_v3(0, 0x1000), TABLE + b"\x09"),
    ]
    for name, switch, ep, table in diag:
        write("smbios_diag", name, bytes([switch]) + ep + table)

    # Memory: byte 0, then the legacy window from 0xF0000 on.
    window = bytearray(0x400)
    window[0x100:0x100 + 0x18] = entry_v3(0xF0200, len(TABLE))
    window[0x200:0x200 + len(TABLE)] = TABLE
    write("smbios_memory", "v3_in_window", bytes([fix]) + window)
    window = bytearray(0x400)
    window[0x40:0x40 + 0x1F] = entry_v2(0xF0200, len(TABLE), good=False)
    window[0x100:0x100 + 0x1F] = entry_v2(0xF0200, len(TABLE))
    window[0x200:0x200 + len(TABLE)] = TABLE
    write("smbios_memory", "v2_after_a_bad_checksum", bytes([0]) + window)
    window = bytearray(0x100)
    window[0:0x18] = entry_v3(0xF0020, 0xFFFFFFF0)
    window[0x20:0x20 + len(TABLE)] = TABLE
    write("smbios_memory", "v3_length_4GiB", bytes([fix]) + window)
    window = bytearray(0x40)
    window[0:0x18] = entry_v3(0xFFFFFFFFFFFFF000, 0x1000)
    write("smbios_memory", "v3_table_at_the_top", bytes([fix]) + window)
    write("smbios_memory", "walk_only", bytes([0]) + ABNORMAL)

    # A dump: byte 0, then the entry point with the table at 0x20 (byte 0's
    # low bits 1 write that address; 0 keeps the one given).
    def dump(ep, table):
        return ep + bytes(0x20 - len(ep)) + table
    dumps = [
        ("v2", fix | 1, dump(entry_v2(0, len(TABLE)), TABLE)),
        ("v3", fix | 1, dump(entry_v3(0, len(TABLE)), TABLE)),
        ("v3_maximum_size", fix | 1, dump(entry_v3(0, 0xFFFFFFFF), TABLE)),
        ("address_past_the_end", fix | 0x7F, dump(entry_v2(0, len(TABLE)), TABLE)),
        ("address_as_given", 0, dump(entry_v2(0x20, len(TABLE)), TABLE)),
        ("bad_checksum", 1, dump(entry_v2(0x20, len(TABLE), good=False), TABLE)),
        ("abnormal", fix | 1, dump(entry_v3(0, len(ABNORMAL)), ABNORMAL)),
        ("entry_point_only", fix, entry_v3(0x20, 0x100)),
    ]
    for name, switch, data in dumps:
        write("smbios_dmi_dump", name, bytes([switch]) + data)

    systab = {
        "smbios3": "ACPI20=0x7ffe0014\nACPI=0x7ffe0000\nSMBIOS3=0x10000\nSMBIOS=0x7f8e2000\n",
        "smbios_first": "SMBIOS=0xfff0\nSMBIOS3=0x10000\n",
        "no_prefix": "SMBIOS3=10000\n",
        "below_the_entry": "SMBIOS3=0x8020\n",
        "past_the_end": "SMBIOS3=0x10010\n",
        "above_4GiB": "SMBIOS3=0x17ffe0000\n",
        "top_of_memory": "SMBIOS3=0xffffffffffffffff\n",
        "no_smbios": "ACPI20=0x7ffe0014\nMPS=0xf5a10\n",
        "long_line": "SMBIOS3=" + "0" * 5000 + "10000\n",
        "nul_in_line": "SMBIOS3=0x1\0" + "0000\n",
    }
    for name, text in systab.items():
        write("efi_systab", name, text)


def text_seeds():
    record = 'TYPE="9"\nNAME="Slot 1"\nBUS:DEV.FUN="00:1c.0"\n'
    override = {
        "one_record": record,
        "crlf_comments_indent": '# slots\r\n\r\n  TYPE="9"\r\n\t# name\r\nNAME="Slot 1"  \r\n  BUS:DEV.FUN="00:1c.0"\r\n',
        "no_last_newline": record[:-1],
        "two_records": record + 'TYPE="41"\nNAME=" LAN 1 "\nBUS:DEV.FUN="00.19:0.7"\n',
        "wrong_type": 'TYPE="09"\nNAME="Slot 1"\nBUS:DEV.FUN="00:1c.0"\n',
        "empty_name": 'TYPE="9"\nNAME=""\nBUS:DEV.FUN="00:1c.0"\n',
        "short_location": 'TYPE="9"\nNAME="Slot 1"\nBUS:DEV.FUN="00:1c"\n',
        "wide_bus": 'TYPE="9"\nNAME="Slot 1"\nBUS:DEV.FUN="1ff:00.0"\n',
        "keys_alone": 'TYPE="\nNAME="\nBUS:DEV.FUN="\n',
        "name_300": 'TYPE="9"\nNAME="' + "N" * 300 + '"\nBUS:DEV.FUN="00:1c.0"\n',
        "line_5000": 'TYPE="9"\nNAME="' + "N" * 5000 + '"\nBUS:DEV.FUN="00:1c.0"\n',
        "nul_in_line": 'TYPE="9"\nNAME="Slot 1"\0tail"\nBUS:DEV.FUN="00:1c.0"\n',
    }
    for name, text in override.items():
        write("slot_override_file", name, text)

    config = {
        "switch_and_features": ('SLOT_NAME="Slot 2"\nPCIe_SW_DEV/RXM_SLOT="1-2/RXM 1"\n'
                                'SLOT_NAME="RXM 1"\nFUNCTION/NAME/FEATURE="0/LAN7/POE"\n'
                                'SLOT_NAME="LAN1"\nCHANGE_NAME="Management"\n'
                                'FUNCTION/NAME/FEATURE="0/MGMT/NCSI/1PPS"\n'),
        "bus_order": ('# panel\nSLOT_NAME="Slot 1"\nFUNCTION/NAME/BUS_ORDER="0/LAN3/H"\n'
                      'FUNCTION/NAME/BUS_ORDER="1/LAN4/L"\nFUNCTION/NAME/FEATURE="0/LAN3/A_BYPASS"\n'),
        "mismatch": 'SLOT_NAME="Slot 1"\nFUNCTION/NAME/FEATURE="0/LAN3/L_BYPASS"\n',
        "all_words": ('SLOT_NAME="LAN2"\n' + "".join(
            'FUNCTION/NAME/FEATURE="0/P%d/%s"\n' % (i, w) for i, w in enumerate(
                ["A_BYPASS", "A_BYPASS-C", "L_BYPASS", "POE", "NA", "1PPS", "NCSI", "A_BYPASS_I2C"]))),
        "unknown_slot": 'SLOT_NAME="Slot 9"\nFUNCTION/NAME/FEATURE="0/LAN1/POE"\n',
        "no_group": 'FUNCTION/NAME/FEATURE="0/LAN1/POE"\n',
        "reversed_range": 'SLOT_NAME="Slot 2"\nPCIe_SW_DEV/RXM_SLOT="2-1/RXM 1"\n',
        "switch_without_switch": 'SLOT_NAME="Slot 1"\nPCIe_SW_DEV/RXM_SLOT="1-4/RXM 1"\n',
        "name_300": 'SLOT_NAME="Slot 1"\nFUNCTION/NAME/FEATURE="0/' + "P" * 300 + '/POE"\n',
        "line_5000": 'SLOT_NAME="Slot 1"\n# ' + "c" * 5000 + '\nFUNCTION/NAME/FEATURE="0/LAN3/A_BYPASS"\n',
        "nul_in_line": 'SLOT_NAME="Slot 1"\nFUNCTION/NAME/FEATURE="0/LAN3\0/POE"\n',
        "crlf": 'SLOT_NAME="Slot 1"\r\n\r\nCHANGE_NAME="Bay 1"\r\n',
    }
    for name, text in config.items():
        write("platform_config", name, text)

    names = {
        "one": "RXM-Z316 A_BYPASS\n",
        "differing": "# fitted\n\n  RXM-Z313   L_BYPASS  extra\r\nRXM-Z317 A_BYPASS",
        "four_names": "QTEX-Z353 NA\nRXM-Z322 N/A\nRXM-Z323 NCSI\nRXM-Z324 A_BYPASS_I2C\n",
        "no_feature": "RXM-Z316\n",
        "unknown_feature": "RXM-Z316 FAST\n",
        "only_comments": "# nothing\n\n",
        "name_300": "RXM-" + "Z" * 296 + " POE\n",
        "line_5000": "# " + "c" * 5000 + "\nRXM-Z316 POE\n",
        "nul_in_line": "RXM-Z316\0 POE\n",
        "tabs": "RXM-Z316\tPOE\n",
    }
    for name, text in names.items():
        write("module_name_file", name, text)

    type9, type41, cached = 0, 1, 2
    descriptors = [
        ("host_bus", type9, "Slot 1 (H.0.255.255)"),
        ("host_bus_switch", type9, "Slot 1 (H.3.1.255)"),
        ("host_bus_two_switches", type9 | cached, "Slot 1 (H.0.2.7)"),
        ("board_bus", type9, "LAN (B.5.255.255)"),
        ("onboard_segment", type41, "LAN1 (H.0.255.255.2)"),
        ("onboard_no_segment", type41, "LAN1 (H.0.255.255)"),
        ("segment_out_of_range", type41, "LAN1 (H.0.0.0.9)"),
        ("bus_too_big", type9, "Slot (H.256.0.0)"),
        ("bad_channel", type9, "Slot (H.0.8.0)"),
        ("negative", type9, "Slot (H.-1.-1.-1)"),
        ("not_a_descriptor", type9, "Slot (X.0.0.0)"),
        ("dots_only", type9, "(H....."),
        ("name_300", type41, "(H.0.0.0." + "1" * 300),
    ]
    for name, switches, text in descriptors:
        write("bypass_descriptor", name, bytes([switches]) + text.encode())

    uevents = {
        "adapter": "DEVTYPE=usb_interface\nDRIVER=r8152\nPRODUCT=bda/8153/3000\nTYPE=0/0/0\nINTERFACE=255/255/0\n",
        "no_product": "DEVTYPE=usb_interface\nDRIVER=r8152\n",
        "two_pieces": "PRODUCT=bda/8153\n",
        "wide_ids": "PRODUCT=1bda0/18153/3000\n",
        "separators": "PRODUCT===/bda//8153/=3000\n",
        "piece_300": "PRODUCT=" + "0" * 296 + "bda/8153/3000\n",
        "line_5000": "DRIVER=" + "d" * 5000 + "\nPRODUCT=bda/8153/3000\n",
        "nul_in_line": "PRODUCT=bda/81\0" + "53/3000\n",
    }
    for name, text in uevents.items():
        write("usb_uevent", name, text)


def config_space(vendor, device, subsystem=(0, 0), header_type=0, capabilities=(), size=256):
    c = bytearray(max(size, 256))
    struct.pack_into("<HH", c, 0, vendor, device)
    c[0x0E] = header_type
    if header_type & 0x7F == 0:
        struct.pack_into("<HH", c, 0x2C, *subsystem)
    if capabilities:
        c[0x06] |= 0x10
        c[0x34] = 0x40
        at = 0x40
        for i, (cap_id, body) in enumerate(capabilities):
            c[at] = cap_id
            c[at + 1] = at + 0x10 if i + 1 < len(capabilities) else 0
            c[at + 2:at + 2 + len(body)] = body
            at += 0x10
    return bytes(c[:size])


def port_seeds():
    mac = b"00:90:0b:00:00:01\n"

    def seed(name, address, config):
        write("port_files", name, bytes([len(address)]) + address + config)

    seed("nic", mac, config_space(0x8086, 0x1521, (0x1D5A, 0x201A), capabilities=[(0x01, b""), (0x05, b""), (0x10, b"")]))
    seed("pcie_config_4096", mac, config_space(0x8086, 0x1521, (0x1D5A, 0x201A), size=4096))
    seed("bridge", mac, config_space(0x8086, 0x2940, header_type=1, capabilities=[(0x10, b""), (0x0D, b"\0\0\x5a\x1d\x1a\x20")]))
    seed("bridge_without_capability", mac, config_space(0x8086, 0x2940, header_type=1))
    loop = bytearray(config_space(0x8086, 0x1521, capabilities=[(0x01, b""), (0x05, b"")]))
    loop[0x51] = 0x40
    seed("capability_loop", mac, bytes(loop))
    seed("config_3_bytes", mac, b"\x86\x80\x21")
    seed("config_empty", mac, b"")
    seed("address_200", b"a" * 200, config_space(0x8086, 0x1521))
    seed("address_empty", b"", config_space(0x8086, 0x1521))
    seed("address_nul", b"00:90\0:0b\n", config_space(0x8086, 0x1521))


def manifest_seeds():
    head = ("velm capture 1\nvelm version: 01.38\nlibvelm version: 01.36\n"
            "date: 2026-03-02 09:14:05 UTC\nkernel release: 6.1.0-31-amd64\n")
    files = ("files:\n  directory sys\n  link sys/class/net/eth0 -> ../../devices/x/net/eth0\n"
             "  file files/config (14 bytes) from -config my\\x20velm.cfg\n"
             "  missing files/smbios_cfg: from -smbios_cfg s.cfg could not be read\n"
             "listings:\n  /sys/class/net: . .. eth0 odd\\x20name\n")
    a = "eth name ...\n"
    sysinfo = "Onboard_cnt: 0\nSlot_cnt: 0"
    outputs = ("output of velm -a -config my\\x20velm.cfg: exit status 0, %d bytes\n%s\n"
               "output of velm -sysinfo -config my\\x20velm.cfg: exit status 129, %d bytes\n%s\n"
               % (len(a), a, len(sysinfo), sysinfo))
    command = "command line: velm -capture c.tar.gz -config my\\x20velm.cfg\n"
    manifests = {
        "whole": head + command + files + outputs,
        "no_outputs": head + command + files,
        "empty_word": head + 'command line: velm -capture "" -ML 2\n',
        "newer_format": "velm capture 2\n" + command,
        "no_command_line": head + files + outputs,
        "miscounted": head + command + outputs.replace("0, 13 bytes", "0, 99 bytes"),
        "bad_escape": head + "command line: velm \\x2\n",
        "output_framing": head + command + "output of velm -a: exit status 0, 3 bytes\noutput of\n",
    }
    for name, text in manifests.items():
        write("capture_manifest", name, text)


if __name__ == "__main__":
    smbios_seeds()
    text_seeds()
    manifest_seeds()
    port_seeds()
