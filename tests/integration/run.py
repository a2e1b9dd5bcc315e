#!/usr/bin/env python3
"""Boots a real Linux kernel under QEMU, once with SeaBIOS and a 32-bit
SMBIOS entry point and once with OVMF and a 64-bit one, runs the release
velm inside, and compares its outputs with the templates in expected/; the
guest's captures are replayed on the host and must print what the guest
printed, and what velm says of every PCI NIC must equal what udev's
builtins in the guest say (a table per NIC kind).

Exit status: 0 when every output matches, 1 when one differs or a boot
fails, 77 (a CTest skip) when QEMU or a kernel cannot be had.

    run.py                       the test, as CTest runs it
    run.py --print-actual        also print every actual output and a draft
                                 template for it (see expected/README.md)
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True  # keep the source tree clean

import expectations  # noqa: E402
import initramfs  # noqa: E402
import machine  # noqa: E402
import identify  # noqa: E402
import against_udev  # noqa: E402
import provision  # noqa: E402
import replay  # noqa: E402

SKIP = 77


def log(message: str) -> None:
    print(f"[integration] {message}", flush=True)


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source-dir", type=Path, default=HERE.parents[1])
    parser.add_argument("--work-dir", type=Path, help="cache and run directory (default: build/test/integration)")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--boot-timeout", type=float, default=300.0, help="seconds allowed per boot")
    parser.add_argument("--firmware", choices=[f.name for f in machine.FIRMWARES], action="append",
                        help="boot only this firmware (may be repeated)")
    parser.add_argument("--print-actual", action="store_true",
                        help="print every actual output and a draft template for it")
    arguments = parser.parse_args()
    if arguments.work_dir is None:
        arguments.work_dir = arguments.source_dir / "build" / "test" / "integration"
    return arguments


class Boot:
    """One QEMU run in its own directory."""

    def __init__(self, firmware: machine.Firmware, command: list[str], run_dir: Path) -> None:
        self.firmware = firmware
        self.run_dir = run_dir
        self.started = time.monotonic()
        self._log = (run_dir / "qemu.log").open("wb")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)
        self.seconds = 0.0
        self.timed_out = False

    def wait(self, deadline: float) -> None:
        try:
            self.process.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self.process.kill()
            self.process.wait()
        self.seconds = time.monotonic() - self.started
        self._log.close()


def tail(path: Path, lines: int = 30) -> str:
    if not path.exists():
        return f"({path.name} is missing)"
    text = path.read_text(errors="replace").replace("\r", "")
    return "\n".join(f"    | {line}" for line in text.splitlines()[-lines:])


def prepare(arguments: argparse.Namespace, tools: provision.HostTools,
            kernel: provision.Kernel) -> tuple[Path, Path, list[Path]]:
    work = arguments.work_dir
    started = time.monotonic()
    velm = provision.release_velm(arguments.source_dir, work / "velm-release", arguments.cmake, arguments.jobs)
    log(f"release velm ready in {time.monotonic() - started:.1f} s: {velm}")
    if initramfs.is_static(velm):
        raise RuntimeError("the release velm is unexpectedly static")
    image = work / "initramfs.cpio"
    initramfs.build(
        image,
        HERE / "guest" / "init",
        tools.busybox,
        velm,
        kernel.root,
        kernel.version,
        machine.GUEST_MODULES + machine.PARAVIRTUAL_MODULES,
        {
            "/etc/guest.conf": machine.guest_settings().encode(),
            "/etc/velm.cfg": (HERE / "guest" / "velm.cfg").read_bytes(),
        },
        (tools.archive_library,),
        {"/bin/udevadm": tools.udevadm},
    )
    log(f"initramfs {image} ({image.stat().st_size // 1024} KiB)")
    return velm, image, machine.write_slot_blobs(work / "smbios")


def boot_all(arguments, tools, kernel, image, blobs) -> list[Boot]:
    firmwares = [f for f in machine.FIRMWARES if not arguments.firmware or f.name in arguments.firmware]
    boots = []
    for firmware in firmwares:
        run_dir = arguments.work_dir / "runs" / firmware.name
        if run_dir.exists():
            shutil.rmtree(run_dir)
        run_dir.mkdir(parents=True)
        command = machine.qemu_command(tools.qemu, firmware, kernel.image, image, run_dir, blobs)
        (run_dir / "command.txt").write_text(" ".join(command) + "\n")
        log(f"booting {firmware.name} (SMBIOS entry point {firmware.entry_point_type}-bit)")
        boots.append(Boot(firmware, command, run_dir))
    # The boots run side by side; each has its own time limit.
    for boot in boots:
        boot.wait(boot.started + arguments.boot_timeout)
    return boots


def judge(boot: Boot, arguments: argparse.Namespace, velm: Path) -> expectations.Outcome:
    name = boot.firmware.name
    outcome = expectations.Outcome(name)
    console = boot.run_dir / "console.log"
    if boot.timed_out:
        outcome.failures.append(
            f"{name}: no power-off within {arguments.boot_timeout:.0f} s; console tail:\n{tail(console)}")
        return outcome
    if boot.process.returncode != 0:
        outcome.failures.append(
            f"{name}: QEMU exited with {boot.process.returncode}:\n{tail(boot.run_dir / 'qemu.log')}")
        return outcome
    report = expectations.parse_results((boot.run_dir / "results.log").read_bytes())
    if not report.done:
        outcome.failures.append(f"{name}: the guest did not finish its script; console tail:\n{tail(console)}")
    for failure in report.setup_failures:
        outcome.failures.append(f"{name}: guest setup failed: {failure}")
    for line in report.garbage:
        outcome.failures.append(f"{name}: unexpected line on the results port: {line!r}")
    facts_output = report.outputs.get("facts")
    if facts_output is None:
        outcome.failures.append(f"{name}: the guest reported no facts")
        return outcome
    facts = expectations.read_facts(facts_output.data, boot.firmware)
    for problem in facts.problems:
        outcome.failures.append(f"{name}: guest differs from its definition: {problem}")

    actual_dir = boot.run_dir / "actual"
    draft_dir = boot.run_dir / "drafts"
    actual_dir.mkdir()
    draft_dir.mkdir()
    (boot.run_dir / "facts.txt").write_text(facts.lines)
    for check in expectations.CHECKS:
        output = report.outputs.get(check.key)
        if output is None:
            continue
        (actual_dir / f"{check.key}.txt").write_text(output.data)
        draft = expectations.draft_template(output.data, facts)
        (draft_dir / f"{check.key}.txt").write_text(draft)
        if arguments.print_actual:
            print(f"===== {name}: {check.what} (exit status {output.status}) =====")
            print(output.data, end="" if output.data.endswith("\n") or not output.data else "\n")
            print(f"----- draft template for expected/{check.template} -----")
            print(draft, end="" if draft.endswith("\n") or not draft else "\n")
    if arguments.print_actual:
        print(f"===== {name}: facts =====")
        print(facts.lines, end="")

    compared = expectations.compare(report, facts, HERE / "expected", name)
    outcome.failures += compared.failures
    outcome.passed += compared.passed
    replayed = replay.check(report, boot.run_dir, velm, name)
    outcome.failures += replayed.failures
    outcome.passed += replayed.passed
    identified = identify.check(report, name)
    outcome.failures += identified.failures
    outcome.passed += identified.passed
    udev, udev_table = against_udev.check(report, boot.firmware)
    outcome.failures += udev.failures
    outcome.passed += udev.passed
    (boot.run_dir / "udev-table.txt").write_text(udev_table)
    print(f"===== {name}: velm against udev, per NIC kind =====\n{udev_table}", flush=True)
    return outcome


def main() -> int:
    arguments = parse_arguments()
    arguments.work_dir.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()
    if sys.platform != "linux" or os.uname().machine != "x86_64":
        print("SKIP: the integration test runs on x86-64 Linux hosts only", flush=True)
        return SKIP
    try:
        tools = provision.host_tools()
        kernel = provision.kernel(arguments.work_dir / "cache")
    except provision.Unavailable as reason:
        print(f"SKIP: {reason}", flush=True)
        return SKIP
    log(f"QEMU {tools.qemu}, busybox {tools.busybox}, kernel {kernel.version}")

    try:
        velm, image, blobs = prepare(arguments, tools, kernel)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
        print(f"FAIL: cannot build the guest: {error}", flush=True)
        return 1

    boots = boot_all(arguments, tools, kernel, image, blobs)
    outcomes = [judge(boot, arguments, velm) for boot in boots]

    failed = False
    for outcome in outcomes:
        for failure in outcome.failures:
            failed = True
            print(f"FAIL {failure}\n", flush=True)
    print("Summary:")
    for boot, outcome in zip(boots, outcomes):
        state = "FAIL" if outcome.failures else "ok"
        print(f"  {boot.firmware.name:8} boot {boot.seconds:6.1f} s  {len(outcome.passed)} outputs match, "
              f"{len(outcome.failures)} problems: {state}   (logs: {boot.run_dir})")
    print(f"  total {time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
