#!/usr/bin/env python3
"""Prints the benchmark's table from what bench/run.sh measured.

    table.py WORK_DIR PORTS...

WORK_DIR/PORTS/times-*.json are hyperfine's exports of the rounds (run
times in seconds); each command's figure is the median of all its runs.
WORK_DIR/PORTS/memory.txt holds "name KiB" lines of peak resident memory.
"""

import json
import statistics
import sys
from pathlib import Path

COMMANDS = [
    ("a", "velm -a"),
    ("legacy", "velm -a -config FILE -legacy"),
    ("morsk", "velm -morsk.cfg"),
]
# Cost at 512 ports against the floor, and growth from 64 to 512 ports.
TARGET_SIZE = 512
GROWTH_FROM = 64
LIMITS = {"a": 2.0, "legacy": 3.0}
GROWTH_LIMIT = 10.0
MEMORY_LIMIT_KIB = 16 * 1024


def read_size(work, ports):
    directory = Path(work) / str(ports)
    pooled = {}
    for export in sorted(directory.glob("times-*.json")):
        for result in json.loads(export.read_text())["results"]:
            pooled.setdefault(result["command"], []).extend(result["times"])
    medians = {name: statistics.median(times) * 1000.0 for name, times in pooled.items()}
    runs = min(len(times) for times in pooled.values())
    memory = {}
    for line in (directory / "memory.txt").read_text().splitlines():
        name, kib = line.split()
        memory[name] = int(kib)
    return medians, memory, runs


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    work = argv[1]
    sizes = [int(p) for p in argv[2:]]
    data = {p: read_size(work, p) for p in sizes}

    header = ["ports", "floor ms"] + [f"{title} ms (x floor)" for _, title in COMMANDS] + ["peak RSS KiB"]
    rows = []
    for p in sizes:
        medians, memory, _ = data[p]
        floor = medians["floor"]
        row = [str(p), f"{floor:.2f}"]
        for name, _ in COMMANDS:
            row.append(f"{medians[name]:.2f} ({medians[name] / floor:.2f}x)")
        row.append(str(max(memory[name] for name, _ in COMMANDS)))
        rows.append(row)
    widths = [max(len(header[i]), *(len(r[i]) for r in rows)) for i in range(len(header))]
    print()
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    print(f"(medians of {min(d[2] for d in data.values())} runs per command after warm-up)")

    smallest, largest = sizes[0], sizes[-1]
    if largest != smallest:
        growth = ", ".join(
            f"{title} {data[largest][0][name] / data[smallest][0][name]:.2f}x"
            for name, title in [("floor", "floor")] + COMMANDS
        )
        print(f"growth from {smallest} to {largest} ports: {growth}")

    # The targets hold for 512 ports, and for the growth from 64 to 512.
    print("targets:")
    failed = False
    if TARGET_SIZE in data:
        medians = data[TARGET_SIZE][0]
        for name, limit in LIMITS.items():
            ratio = medians[name] / medians["floor"]
            ok = ratio <= limit
            failed |= not ok
            title = dict(COMMANDS)[name]
            print(f"  {'ok  ' if ok else 'MISS'} {title} at {TARGET_SIZE} ports: {ratio:.2f}x the floor "
                  f"(at most {limit:g}x)")
    if GROWTH_FROM in data and TARGET_SIZE in data:
        for name, title in COMMANDS:
            growth = data[TARGET_SIZE][0][name] / data[GROWTH_FROM][0][name]
            ok = growth <= GROWTH_LIMIT
            failed |= not ok
            print(f"  {'ok  ' if ok else 'MISS'} {title} from {GROWTH_FROM} to {TARGET_SIZE} ports: "
                  f"{growth:.2f}x (at most {GROWTH_LIMIT:g}x)")
    peak = max(max(d[1].values()) for d in data.values())
    ok = peak < MEMORY_LIMIT_KIB
    failed |= not ok
    print(f"  {'ok  ' if ok else 'MISS'} peak RSS {peak} KiB (under {MEMORY_LIMIT_KIB} KiB)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
