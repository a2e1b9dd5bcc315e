#!/usr/bin/env python3
"""Prints the benchmark's tables and targets from what bench/run.sh measured.

    table.py WORK_DIR PORTS...

WORK_DIR/PORTS/times-*.json: hyperfine's exports of the rounds over a fake
machine (run times in seconds; each command's figure is the median of all
its runs); WORK_DIR/PORTS/memory.txt: "name KiB faults" lines (peak resident
memory, minor page faults); WORK_DIR/PORTS/config_reads.txt and
WORK_DIR/machine/config_reads.txt: "who functions N bytes B per_function X
reread R" lines; WORK_DIR/reopen.txt: "PORTS median_us M mean_us A
faults_per_reopen F" lines; WORK_DIR/machine/times.json: the run on this
machine. Exits with 1 when a target is missed.
"""

import json
import statistics
import sys
from pathlib import Path

# The targets.
TARGET_SIZE = 512
GROWTH_FROM = 64
FLOOR_LIMITS = {"a": 1.3, "legacy": 1.5, "morsk": 1.5, "json": 1.5}
GROWTH_LIMIT = 8.0
MEMORY_LIMIT_KIB = 2560  # -a at 512 ports: 2.5 MiB
CONFIG_BYTES_LIMIT = 16.0  # per PCI function, on average
REOPEN_LIMIT_US = 200.0  # at 1 port
PEER_LIMIT = 1.0  # velm -a against ip -br link on this machine
SLOW_PEER_FACTOR = 200.0  # velm -a at least this much faster than lshw
SUPPORT_LIMIT = 1.2  # velm -support against velm -V on this machine
UDEV_LIMIT = 1.2  # velm -udev against velm -d for the same port
UDEV_SIZES = (8, 64, 512)


def medians(exports):
    pooled = {}
    for export in exports:
        for result in json.loads(export.read_text())["results"]:
            pooled.setdefault(result["command"], []).extend(result["times"])
    return {name: statistics.median(times) * 1000.0 for name, times in pooled.items()}, min(
        len(t) for t in pooled.values()
    )


def key_values(line):
    words = line.split()
    return words[0], {words[i]: float(words[i + 1]) for i in range(1, len(words) - 1, 2)}


def read_lines(path):
    return dict(key_values(line) for line in path.read_text().splitlines() if line.strip()) if path.exists() else {}


def print_table(header, rows):
    widths = [max(len(header[i]), *(len(r[i]) for r in rows)) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")


class Targets:
    def __init__(self):
        self.failed = False
        self.lines = []

    def check(self, ok, text):
        self.failed |= not ok
        self.lines.append(f"  {'ok  ' if ok else 'MISS'} {text}")


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    work = Path(argv[1])
    sizes = [int(p) for p in argv[2:]]
    times, memory, runs = {}, {}, []
    for p in sizes:
        times[p], n = medians(sorted((work / str(p)).glob("times-*.json")))
        runs.append(n)
        memory[p] = {}
        for line in (work / str(p) / "memory.txt").read_text().splitlines():
            name, kib, faults = line.split()
            memory[p][name] = (int(kib), int(faults))
    # The floors that also make the reads velm's rules add (velm_bench_floor
    # --rules, and --link-state for what -json reads on top): shown for
    # comparison; the targets stay against the plain floor.
    floors = [name for name in ("floor_rules", "floor_link") if name in times[sizes[0]]]
    commands = [name for name in times[sizes[0]] if name != "floor" and name not in floors]
    targets = Targets()

    print()
    print("Fake appliances: milliseconds (ratio to the floor), medians of at least "
          f"{min(runs)} runs per command")
    header = ["command"] + [f"{p} ports" for p in sizes]
    rows = [["floor"] + [f"{times[p]['floor']:.2f}" for p in sizes]]
    for name in floors + commands:
        rows.append([name] + [f"{times[p][name]:.2f} ({times[p][name] / times[p]['floor']:.2f}x)" for p in sizes])
    print_table(header, rows)
    against = [(name, floor) for name, floor in (("a", "floor_rules"), ("json", "floor_link"))
               if floor in floors and name in commands]
    if against:
        print()
        print("Against the floor that makes the rules' reads too (-a: the physfn links and the functions above "
              "the ports; -json: their link files as well)")
        rows = [[f"{name} / {floor}"] + [f"{times[p][name] / times[p][floor]:.2f}x" for p in sizes]
                for name, floor in against]
        print_table(["command"] + [f"{p} ports" for p in sizes], rows)
    print()
    print("Peak RSS KiB / minor page faults")
    rows = [[name] + [f"{memory[p][name][0]} / {memory[p][name][1]}" for p in sizes]
            for name in ["floor"] + floors + commands]
    print_table(header, rows)

    reads = {p: read_lines(work / str(p) / "config_reads.txt") for p in sizes}
    reads = {p: r for p, r in reads.items() if r}
    machine_reads = read_lines(work / "machine" / "config_reads.txt")
    if reads or machine_reads:
        print()
        print("Configuration-space bytes read (strace of velm -a; the floor's for comparison)")
        rows = []
        for where, found in [(f"{p} ports", reads[p]) for p in reads] + [("this machine", machine_reads)]:
            for who in ("velm", "floor"):
                if who not in found:
                    continue
                r = found[who]
                rows.append([where, who, f"{int(r['functions'])}", f"{int(r['bytes'])}", f"{r['per_function']:.1f}",
                             f"{int(r['reread'])}"])
        print_table(["machine", "program", "PCI functions", "bytes", "per function", "read twice"], rows)
        for where, found in [(f"{p} ports", reads[p]) for p in reads] + [("this machine", machine_reads)]:
            if "velm" in found and found["velm"]["functions"] > 0:
                r = found["velm"]
                targets.check(r["per_function"] <= CONFIG_BYTES_LIMIT and r["reread"] == 0,
                              f"config bytes at {where}: {r['per_function']:.1f} per function (at most "
                              f"{CONFIG_BYTES_LIMIT:g}), {int(r['reread'])} read twice (none)")

    reopen = read_lines(work / "reopen.txt")
    if reopen:
        print()
        print("Library loop: velm_open + velm_close")
        print_table(["ports", "median us", "mean us", "minor faults per reopen"],
                    [[p, f"{r['median_us']:.1f}", f"{r['mean_us']:.1f}", f"{r['faults_per_reopen']:.2f}"]
                     for p, r in reopen.items()])
        if "1" in reopen:
            us = reopen["1"]["median_us"]
            targets.check(us <= REOPEN_LIMIT_US, f"reopen at 1 port: {us:.1f} us (at most {REOPEN_LIMIT_US:g})")

    machine_times = work / "machine" / "times.json"
    if machine_times.exists():
        here, n = medians([machine_times])
        print()
        print(f"This machine, side by side in one hyperfine run (medians of {n} runs)")
        floor = here["floor"]
        peer = here.get("ip -br link")
        header = ["command", "ms", "x floor"] + (["x ip -br link"] if peer else [])
        rows = []
        for name, ms in here.items():
            row = [name, f"{ms:.2f}", f"{ms / floor:.2f}"]
            if peer:
                row.append(f"{ms / peer:.2f}")
            rows.append(row)
        print_table(header, rows)
        if peer and "a" in here:
            targets.check(here["a"] <= PEER_LIMIT * peer,
                          f"velm -a here: {here['a'] / peer:.2f}x ip -br link (at most {PEER_LIMIT:g}x)")
        slow = here.get("lshw -c network -businfo")
        if slow and "a" in here:
            targets.check(slow / here["a"] >= SLOW_PEER_FACTOR,
                          f"velm -a here: {slow / here['a']:.0f}x faster than lshw (at least {SLOW_PEER_FACTOR:g}x)")
        if "support" in here and "velm_V" in here:
            ratio = here["support"] / here["velm_V"]
            targets.check(ratio <= SUPPORT_LIMIT, f"velm -support here: {ratio:.2f}x velm -V (at most {SUPPORT_LIMIT:g}x)")

    if TARGET_SIZE in times:
        at = times[TARGET_SIZE]
        for name, limit in FLOOR_LIMITS.items():
            if name in at:
                ratio = at[name] / at["floor"]
                targets.check(ratio <= limit, f"{name} at {TARGET_SIZE} ports: {ratio:.2f}x the floor (at most {limit:g}x)")
        if "a" in memory[TARGET_SIZE]:
            kib = memory[TARGET_SIZE]["a"][0]
            targets.check(kib <= MEMORY_LIMIT_KIB, f"peak RSS of a at {TARGET_SIZE} ports: {kib} KiB "
                          f"(at most {MEMORY_LIMIT_KIB})")
    # udev runs -udev once per network device event at boot.
    for p in UDEV_SIZES:
        if p in times and "udev" in times[p] and "one_port" in times[p]:
            ratio = times[p]["udev"] / times[p]["one_port"]
            targets.check(ratio <= UDEV_LIMIT, f"udev at {p} ports: {ratio:.2f}x one_port (at most {UDEV_LIMIT:g}x)")
    if GROWTH_FROM in times and TARGET_SIZE in times:
        for name in commands:
            growth = times[TARGET_SIZE][name] / times[GROWTH_FROM][name]
            targets.check(growth <= GROWTH_LIMIT, f"{name} from {GROWTH_FROM} to {TARGET_SIZE} ports: {growth:.2f}x "
                          f"(at most {GROWTH_LIMIT:g}x)")
    print()
    print("targets:")
    print("\n".join(targets.lines))
    return 1 if targets.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
