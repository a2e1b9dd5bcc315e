"""velm -identify in the guest: the e1000e ports' driver implements the LED
request, so blinking one by panel name returns 0 once the seconds asked are
over, and a slot blinks its two ports one second each; the virtio-net
port's driver does not, which velm says with status 150. The guest reports
each run's output and status, and the seconds it took as a last line
"elapsed S"."""

from __future__ import annotations

import re
from dataclasses import dataclass

import expectations

NOT_SUPPORTED = "Error: VELM_ERR_COMMAND_NOT_SUPPORT (0x96)\n"


@dataclass(frozen=True)
class IdentifyCheck:
    key: str  # the init script's name for the output
    what: str
    status: int
    output: str  # a regular expression for the output before the "elapsed" line
    seconds: tuple[float, float]  # how long it may take, from and to


CHECKS = (
    IdentifyCheck("identify-panel", "velm -identify MGMT 2 (an e1000e port by its panel name)", 0,
                  r"Blinking \S+ \(MGMT\) for 2 seconds\n", (2.0, 8.0)),
    IdentifyCheck("identify-slot", 'velm -identify "Slot 1" (each port of the slot, one second each)', 0,
                  r"Slot 1: \S+ \(1\), port 1 of 2\nSlot 1: \S+ \(2\), port 2 of 2\n", (2.0, 8.0)),
    IdentifyCheck("identify-virtio", "velm -identify on the virtio-net port", 150,
                  r"Blinking (\S+(?: \(.*\))?) for 1 seconds\nvelm: \1: its driver cannot blink the port's LED\n"
                  + re.escape(NOT_SUPPORTED), (0.0, 5.0)),
)


def check(report: expectations.Report, firmware: str) -> expectations.Outcome:
    outcome = expectations.Outcome(firmware)
    for item in CHECKS:
        title = f"{firmware}: {item.what}"
        output = report.outputs.get(item.key)
        if output is None:
            outcome.failures.append(f"{title}: the guest produced no output")
            continue
        text, _, elapsed = output.data.rstrip("\n").rpartition("\n")
        text += "\n" if text else ""
        match = re.fullmatch(r"elapsed (\d+(?:\.\d+)?)", elapsed)
        problems = []
        if output.status != item.status:
            problems.append(f"exit status {output.status}, expected {item.status}")
        if not re.fullmatch(item.output, text):
            problems.append(f"output {text!r} does not match {item.output!r}")
        if not match:
            problems.append(f"no elapsed time: {elapsed!r}")
        elif not item.seconds[0] <= float(match.group(1)) <= item.seconds[1]:
            problems.append(f"took {match.group(1)} s, expected {item.seconds[0]} to {item.seconds[1]} s")
        if problems:
            outcome.failures.append(f"{title}:\n  " + "\n  ".join(problems))
        else:
            outcome.passed.append(f"{title}: status {output.status}, {match.group(1)} s")
    return outcome
