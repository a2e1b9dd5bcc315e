"""The guest's captures, replayed on the host: the guest runs velm -capture
(with and without the configuration file) and sends each archive as base64
text; the host's velm replays it, and what it prints must be what the guest
printed for the same command, with -compare agreeing."""

from __future__ import annotations

import base64
import binascii
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path

import expectations


@dataclass(frozen=True)
class Capture:
    key: str  # the init script's name for the capture's summary; the archive is key + ".tar.gz"
    what: str
    outputs: dict[str, str]  # replayed operation -> the init script's key of the guest's own output


CAPTURES = (
    Capture("capture", "velm -capture", {"-a": "a", "-sysinfo": "sysinfo"}),
    Capture("capture-config", "velm -capture -config velm.cfg", {"-a": "a-config"}),
)


@dataclass
class Replayed:
    status: int
    text: str


def replay_frames(printed: bytes) -> dict[str, Replayed]:
    """The outputs -replay printed, by operation: each framed as
    "output of velm OP ...: exit status N, M bytes", the M bytes and a line
    feed; what follows the frames (the -compare lines) is left out."""
    frames: dict[str, Replayed] = {}
    position = 0
    while position < len(printed):
        end = printed.find(b"\n", position)
        if end < 0:
            break
        header = printed[position:end].decode(errors="replace")
        match = re.fullmatch(r"output of velm (\S+).*: exit status (\d+), (\d+) bytes", header)
        if not match:
            break
        size = int(match.group(3))
        start = end + 1
        frames[match.group(1)] = Replayed(int(match.group(2)), printed[start:start + size].decode(errors="replace"))
        position = start + size + 1
    return frames


def check(report: expectations.Report, run_dir: Path, velm: Path, firmware: str) -> expectations.Outcome:
    outcome = expectations.Outcome(firmware)
    for capture in CAPTURES:
        title = f"{firmware}: {capture.what}, replayed on the host"
        summary = report.outputs.get(capture.key)
        encoded = report.outputs.get(capture.key + ".tar.gz")
        if summary is None or encoded is None:
            outcome.failures.append(f"{title}: the guest sent no capture")
            continue
        if summary.status != 0:
            outcome.failures.append(f"{title}: the capture failed with {summary.status}:\n{summary.data}")
            continue
        archive = run_dir / f"{capture.key}.tar.gz"
        try:
            archive.write_bytes(base64.b64decode(encoded.data, validate=False))
        except (binascii.Error, ValueError) as error:
            outcome.failures.append(f"{title}: the capture arrived damaged: {error}")
            continue
        result = subprocess.run([str(velm), "-replay", str(archive), "-compare"], capture_output=True)
        (run_dir / f"{capture.key}-replay.txt").write_bytes(result.stdout + result.stderr)
        problems = []
        if result.returncode != 0:
            problems.append(f"-replay -compare exited with {result.returncode}:\n"
                            + result.stdout.decode(errors="replace")[-3000:])
        frames = replay_frames(result.stdout)
        for operation, guest_key in capture.outputs.items():
            guest = report.outputs.get(guest_key)
            replayed = frames.get(operation)
            if guest is None or replayed is None:
                problems.append(f"no velm {operation} to compare (guest {guest is not None}, host {replayed is not None})")
                continue
            if replayed.status != guest.status:
                problems.append(f"velm {operation} exited with {replayed.status} replayed, {guest.status} in the guest")
            if replayed.text != guest.data:
                problems.append(expectations.diff(guest.data, replayed.text, f"velm {operation} replayed"))
        if problems:
            outcome.failures.append(f"{title} differs:\n" + "\n".join(problems))
        else:
            outcome.passed.append(title)
    return outcome
