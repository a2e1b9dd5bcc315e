#!/usr/bin/env python3
"""Checks of the integration test's own logic, without booting anything:
reading the results port, reading the guest's facts, filling and comparing
templates, the draft templates, and velm against udev. The facts and the
udev frames in testdata/ were captured from real boots of the guest."""

from __future__ import annotations

import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True  # keep the source tree clean

import against_udev  # noqa: E402
import expectations  # noqa: E402
import machine  # noqa: E402
import replay  # noqa: E402

SEABIOS, OVMF = machine.FIRMWARES


def facts_of(firmware: machine.Firmware, text: str | None = None) -> expectations.Facts:
    if text is None:
        text = (HERE / "testdata" / f"facts-{firmware.name}.txt").read_text()
    return expectations.read_facts(text, firmware)


def frame(key: str, data: bytes, status: int = 0) -> bytes:
    return b"@@@ BEGIN %s %d\n" % (key.encode(), len(data)) + data + b"@@@ END %s %d\n" % (key.encode(), status)


class ResultsPortTest(unittest.TestCase):
    def test_outputs_are_taken_by_their_byte_count(self):
        raw = (
            b"\x1b[2JEFI stub: firmware noise\r\n"
            + b"@@@ START\n"
            + frame("a", b"no final newline")
            + frame("b", b"@@@ END b 0\nlooks like a marker\n", status=3)
            + b"@@@ SETUP-FAIL vlan\n"
            + b"@@@ DONE\n"
        )
        report = expectations.parse_results(raw)
        self.assertEqual(report.outputs["a"].data, "no final newline")
        self.assertEqual(report.outputs["b"].data, "@@@ END b 0\nlooks like a marker\n")
        self.assertEqual(report.outputs["b"].status, 3)
        self.assertEqual(report.setup_failures, ["vlan"])
        self.assertTrue(report.done)
        self.assertEqual(report.garbage, [])

    def test_a_cut_off_guest_is_reported(self):
        report = expectations.parse_results(b"@@@ START\n@@@ BEGIN a 100\nshort")
        self.assertNotIn("a", report.outputs)
        self.assertFalse(report.done)
        self.assertTrue(report.garbage)

    def test_without_start_marker_nothing_is_read(self):
        report = expectations.parse_results(frame("a", b"x\n"))
        self.assertEqual(report.outputs, {})
        self.assertEqual(report.garbage, ["no start marker from the guest"])


class FactsTest(unittest.TestCase):
    def test_captured_boots_match_the_machine_definition(self):
        for firmware in machine.FIRMWARES:
            with self.subTest(firmware.name):
                facts = facts_of(firmware)
                self.assertEqual(facts.problems, [])
                self.assertEqual(facts.namespace["mgmt"].pci, "00:02.0")
                self.assertEqual(facts.namespace["sw1"].pci, "05:00.0")
                self.assertEqual(facts.namespace["slot1b"].fun, "1")
                self.assertEqual(facts.namespace["vlan"].name, facts.namespace["mgmt"].name + ".100")
                self.assertEqual(facts.namespace["i2c_root"], "0")

    def test_a_guest_unlike_its_definition_is_reported(self):
        text = (HERE / "testdata" / "facts-seabios.txt").read_text()
        cases = {
            "controller sw1": text.replace("/0000:03:01.0/0000:05:00.0/", "/0000:03:02.0/0000:05:00.0/"),
            "has MAC": text.replace("52:54:00:12:00:02", "52:54:00:12:00:99"),
            "subsystem IDs": text.replace("0x1d5a:0x0038", "0x8086:0x0000"),
            "SMBIOS table lacks (9, 'Slot 2'": text.replace(b"Slot 2".hex(), b"Slot 7".hex()),
            "anchor": text.replace("smbios-anchor _SM_", "smbios-anchor _SM3_"),
            "SMBus I801": text.replace("SMBus I801", "SMBus PIIX4"),
        }
        for wanted, changed in cases.items():
            with self.subTest(wanted):
                problems = facts_of(SEABIOS, changed).problems
                self.assertTrue(any(wanted in problem for problem in problems), problems)

    def test_the_firmware_kind_is_checked(self):
        seabios_text = (HERE / "testdata" / "facts-seabios.txt").read_text()
        problems = facts_of(OVMF, seabios_text).problems
        self.assertTrue(any("anchor" in problem for problem in problems), problems)
        self.assertTrue(any("SMBIOS3" in problem for problem in problems), problems)

    def test_slot_structure_reads_back(self):
        record = machine.SLOT_RECORDS[1]
        table = machine.type9_structure(record, 0x0901) + bytes([127, 4, 0, 0, 0, 0])
        self.assertEqual(expectations.slot_records(table), {(9, "Slot 2", 0, 0xE1)})


class TemplateTest(unittest.TestCase):
    def test_placeholders_are_filled_with_their_widths(self):
        facts = facts_of(SEABIOS)
        self.assertEqual(
            expectations.render("{mgmt.name:<15} {mgmt.pci} {slot1a.bus} {lan2.mac} BUS: {i2c_root}.255.255", facts),
            "eth0            00:02.0 01 52:54:00:12:00:02 BUS: 0.255.255",
        )

    def test_virtual_rows_follow_the_directory_order(self):
        for firmware in machine.FIRMWARES:
            with self.subTest(firmware.name):
                facts = facts_of(firmware)
                template = "head\n{bridge.name:<15} b\n{vlan.name:<15} v\n{dummy.name:<15} d\ntail\n"
                rendered = expectations.render(template, facts).split("\n")
                self.assertEqual(rendered[0], "head")
                self.assertEqual(rendered[4:], ["tail", ""])
                names = [line.split()[0] for line in rendered[1:4]]
                self.assertEqual(names, [name for name in facts.virtual_order if name != "lo"])

    def test_an_unknown_placeholder_is_an_error(self):
        with self.assertRaises(AttributeError):
            expectations.render("{mgmt.slot}", facts_of(SEABIOS))

    def test_every_expected_file_can_be_filled(self):
        for firmware in machine.FIRMWARES:
            facts = facts_of(firmware)
            for check in expectations.CHECKS:
                with self.subTest(f"{firmware.name} {check.template}"):
                    expectations.render((HERE / "expected" / check.template).read_text(), facts)


class CompareTest(unittest.TestCase):
    def setUp(self):
        self.facts = facts_of(SEABIOS)
        self.expected = {
            check.key: expectations.render((HERE / "expected" / check.template).read_text(), self.facts)
            for check in expectations.CHECKS
        }

    def report(self, **changes) -> expectations.Report:
        report = expectations.Report(done=True)
        for key, data in self.expected.items():
            report.outputs[key] = expectations.Output(data, 0)
        report.outputs.update(changes)
        return report

    def test_matching_outputs_pass(self):
        outcome = expectations.compare(self.report(), self.facts, HERE / "expected", "seabios")
        self.assertEqual(outcome.failures, [])
        self.assertEqual(len(outcome.passed), len(expectations.CHECKS))

    def test_a_difference_names_the_command_and_shows_a_diff(self):
        changed = self.expected["sysinfo-no-devmem"].replace("Slot 2: RXM-Z301", "Slot 2: ")
        outcome = expectations.compare(
            self.report(**{"sysinfo-no-devmem": expectations.Output(changed, 0)}),
            self.facts, HERE / "expected", "seabios")
        self.assertEqual(len(outcome.failures), 1)
        failure = outcome.failures[0]
        self.assertIn("velm -sysinfo with /dev/mem hidden", failure)
        self.assertIn("-Slot 2: RXM-Z301$", failure)
        self.assertIn("+Slot 2: $", failure)

    def test_exit_status_and_missing_outputs_count(self):
        report = self.report(a=expectations.Output(self.expected["a"], 152))
        del report.outputs["morsk.cfg"]
        failures = expectations.compare(report, self.facts, HERE / "expected", "seabios").failures
        self.assertEqual(len(failures), 2)
        self.assertIn("exit status 152", failures[0])
        self.assertIn("no morsk.cfg was written", failures[1])


class DraftTest(unittest.TestCase):
    def test_drafts_render_back_to_the_output(self):
        for firmware in machine.FIRMWARES:
            facts = facts_of(firmware)
            for check in expectations.CHECKS:
                with self.subTest(f"{firmware.name} {check.template}"):
                    actual = expectations.render((HERE / "expected" / check.template).read_text(), facts)
                    draft = expectations.draft_template(actual, facts)
                    self.assertEqual(expectations.render(draft, facts), actual)

    def test_a_draft_of_the_report_uses_the_placeholders(self):
        facts = facts_of(SEABIOS)
        for template in ("a.txt", "morsk.cfg.txt"):
            with self.subTest(template):
                text = (HERE / "expected" / template).read_text()
                draft = expectations.draft_template(expectations.render(text, facts), facts)
                # Only the order of the virtual rows may differ.
                self.assertEqual(sorted(draft.split("\n")), sorted(text.split("\n")))

    def test_braces_in_an_output_survive(self):
        facts = facts_of(SEABIOS)
        draft = expectations.draft_template("odd {text}\n", facts)
        self.assertEqual(expectations.render(draft, facts), "odd {text}\n")


class ReplayFramesTest(unittest.TestCase):
    def test_outputs_are_taken_by_their_byte_count_and_the_verdicts_left_out(self):
        printed = (
            b"output of velm -a -config /etc/velm.cfg: exit status 0, 28 bytes\n"
            b"output of velm -a: looks so\n\n"
            b"output of velm -sysinfo -config /etc/velm.cfg: exit status 129, 3 bytes\n"
            b"abc\n"
            b"-compare: velm -a -config /etc/velm.cfg prints what it printed when captured.\n"
        )
        frames = replay.replay_frames(printed)
        self.assertEqual(sorted(frames), ["-a", "-sysinfo"])
        self.assertEqual(frames["-a"].text, "output of velm -a: looks so\n")
        self.assertEqual(frames["-a"].status, 0)
        self.assertEqual(frames["-sysinfo"].text, "abc")
        self.assertEqual(frames["-sysinfo"].status, 129)

    def test_a_capture_the_guest_did_not_send_is_a_failure(self):
        report = expectations.parse_results(b"@@@ START\n" + frame("capture", b"written\n") + b"@@@ DONE\n")
        outcome = replay.check(report, HERE, HERE / "no-velm", "seabios")
        self.assertEqual(outcome.passed, [])
        self.assertEqual(len(outcome.failures), 2)
        self.assertTrue(all("the guest sent no capture" in failure for failure in outcome.failures))


class AgainstUdevTest(unittest.TestCase):
    """Over the frames a real boot sent (testdata/udev-seabios.log)."""

    def setUp(self):
        self.report = expectations.parse_results((HERE / "testdata" / "udev-seabios.log").read_bytes())
        facts = expectations.read_facts(self.report.outputs["facts-udev"].data, SEABIOS)
        self.names = {key: value.name for key, value in facts.namespace.items() if hasattr(value, "pci")}

    def change(self, key: str, old: str, new: str) -> None:
        output = self.report.outputs[key]
        self.assertIn(old, output.data)
        self.report.outputs[key] = expectations.Output(output.data.replace(old, new), output.status)

    def test_the_captured_guest_agrees_with_udev_for_every_nic_kind(self):
        outcome, table = against_udev.check(self.report, SEABIOS)
        self.assertEqual(outcome.failures, [])
        rows, _ = against_udev.compare(self.report, SEABIOS)
        keys = [n.key for n in machine.NICS] + [p.key for p in machine.PARAVIRTUAL_NICS]
        self.assertEqual(sorted({row.nic for row in rows}), sorted(keys))
        for kind in ("virtio-net-pci:", "vmxnet3:", "behind a root port", "behind the PCIe switch"):
            self.assertIn(kind, table)
        # The paravirtual NICs' names come from their type 41 records.
        virtio = [row for row in rows if row.nic == "virtio0"]
        self.assertIn(("panel_name", "VIRT1"), [(row.field, row.velm) for row in virtio])
        self.assertIn(("type 41 slot_name / ID_NET_LABEL_ONBOARD", "VIRT1"), [(row.field, row.other) for row in virtio])

    def test_a_difference_or_a_missing_output_fails(self):
        virtio, vmxnet3, lan3 = self.names["virtio0"], self.names["vmxnet3"], self.names["lan3"]
        cases = [
            ("virtio0 (%s) id_path / ID_PATH" % virtio,
             f"path_id:{virtio}", "ID_PATH=pci-0000:00:05.0", "ID_PATH=pci-0000:00:05.1"),
            ("vmxnet3 (%s) subsystem IDs" % vmxnet3,
             f"uevent:{vmxnet3}", "PCI_SUBSYS_ID=15AD:07B0", "PCI_SUBSYS_ID=15AD:0000"),
            ("vmxnet3 (%s) pci_address / net_id's" % vmxnet3,
             f"net_id:{vmxnet3}", "ID_NET_NAME_PATH=enp0s6", "ID_NET_NAME_PATH=enp0s7"),
            ("lan3 (%s) type 41 slot_name" % lan3,
             f"net_id:{lan3}", "ID_NET_LABEL_ONBOARD=LAN3 (H.0.255.255.1)", "ID_NET_LABEL_ONBOARD=LAN3"),
            ("virtio0 (%s) -link Path=" % virtio,
             "link-file:10-velm-virt1.link", "Path=pci-0000:00:05.0", "Path=pci-0000:00:06.0"),
            ("virtio0 (%s) panel_name" % virtio, "json", '"panel_name": "VIRT1"', '"panel_name": "LAN3"'),
            ("vmxnet3 (%s) -udev VELM_NAME" % vmxnet3, f"velm-udev:{vmxnet3}", "VELM_NAME=vmx1", "VELM_NAME=p0s6"),
        ]
        for wanted, key, old, new in cases:
            with self.subTest(wanted):
                self.setUp()
                self.change(key, old, new)
                failures = against_udev.check(self.report, SEABIOS)[0].failures
                self.assertTrue(any(wanted in failure for failure in failures), failures)
                # Only the changed NIC's rows differ.
                nic = wanted.split()[0]
                self.assertTrue(all(f": {nic}" in failure for failure in failures), failures)
        missing = [
            ("no .link file 10-velm-virt1.link", "link-file:10-velm-virt1.link"),
            (f"no net_id output for {vmxnet3}", f"net_id:{vmxnet3}"),
            ("no facts or no -json document", "json"),
        ]
        for wanted, key in missing:
            with self.subTest(wanted):
                self.setUp()
                del self.report.outputs[key]
                failures = against_udev.check(self.report, SEABIOS)[0].failures
                self.assertTrue(any(wanted in failure for failure in failures), failures)

    def test_a_nic_the_guest_does_not_show_fails(self):
        facts = self.report.outputs["facts-udev"].data
        lines = [line for line in facts.splitlines(True) if not line.startswith(f"net {self.names['vmxnet3']} ")]
        self.report.outputs["facts-udev"] = expectations.Output("".join(lines), 0)
        failures = against_udev.check(self.report, SEABIOS)[0].failures
        self.assertEqual(failures, ["seabios: velm against udev: vmxnet3: no interface in the guest"])

    def test_net_id_path_names_give_the_location(self):
        cases = {
            "enp0s5": "00:05.0",
            "enp1s0f1": "01:00.1",
            "enp10s31f7": "0a:1f.7",
            "enP2p3s0": "03:00.0",
            "enp4s0d1": "04:00.0",
            "enp4s0f1np0": "04:00.1",
            "eno1": None,
            "enx525400120f01": None,
            "ens1": None,
            None: None,
        }
        for name, location in cases.items():
            with self.subTest(name):
                self.assertEqual(against_udev.location_of_path_name(name), location)

    def test_properties_take_only_key_value_lines(self):
        text = "ID_PATH=pci-0000:00:05.0\nLoad module index\nlower=case\nID_NET_LABEL_ONBOARD=LAN3 (H.0=1)\n"
        self.assertEqual(against_udev.properties(text),
                         {"ID_PATH": "pci-0000:00:05.0", "ID_NET_LABEL_ONBOARD": "LAN3 (H.0=1)"})


class MachineTest(unittest.TestCase):
    def test_every_paravirtual_nic_is_built_and_named_by_a_type_41_record(self):
        command = machine.qemu_command("qemu", SEABIOS, Path("k"), Path("i"), HERE, [])
        devices = [command[i + 1] for i, word in enumerate(command) if word == "-device"]
        records = [command[i + 1] for i, word in enumerate(command) if word == "-smbios"]
        for nic in machine.PARAVIRTUAL_NICS:
            with self.subTest(nic.key):
                self.assertIn(f"{nic.model},id={nic.key},bus=pcie.0,addr={nic.addr},mac={nic.mac}", devices)
                self.assertIn(f"type=41,designation={nic.designation},kind=ethernet,instance={nic.instance},"
                              f"pcidev={nic.key}", records)
        instances = [record.instance for record in machine.ONBOARD_RECORDS]
        self.assertEqual(len(instances), len(set(instances)))

    def test_the_guest_waits_for_every_pci_nic_and_loads_each_module_once(self):
        settings = dict(line.split("=", 1) for line in machine.guest_settings().splitlines())
        self.assertEqual(int(settings["PCI_NIC_COUNT"]), len(machine.NICS) + len(machine.PARAVIRTUAL_NICS))
        late = settings["IDENTIFY_MODULES"].strip("'").split() + settings["LATE_MODULES"].strip("'").split()
        self.assertEqual(sorted(late), sorted(machine.PARAVIRTUAL_MODULES))


if __name__ == "__main__":
    unittest.main()
