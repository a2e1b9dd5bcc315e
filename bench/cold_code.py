#!/usr/bin/env python3
"""Names the functions of a velm program that a run executes from .text.cold,
where cmake/code_layout.cmake moves the code of the files it does not list:
each window of that section a run goes through is mapped for it.

    bench/cold_code.py PROGRAM [ARGUMENTS...]
    e.g. bench/cold_code.py build/release/tests/harness/velm_under_root /tmp/m512/root -a

Runs the program once under valgrind's callgrind (Debian: valgrind), then
prints each such function, or says there is none. A name that the program
defines both in .text and in .text.cold (two files' local functions) counts
as cold only when none of its copies lies in .text.
"""

import subprocess
import sys
import tempfile
from pathlib import Path


def section_ranges(program):
    ranges = {}
    for line in subprocess.run(["readelf", "-SW", program], capture_output=True, text=True, check=True).stdout.splitlines():
        words = line.replace("[ ", "[").split()
        if len(words) > 5 and words[1] in (".text", ".text.cold"):
            start = int(words[3], 16)
            ranges[words[1]] = (start, start + int(words[5], 16))
    return ranges


def sections_by_name(program, ranges):
    """Each demangled function name and the sections its copies lie in."""
    found = {}
    listing = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        address, kind, name = line.split(" ", 2)
        if kind not in "tTwW":
            continue
        at = int(address, 16)
        for section, (start, end) in ranges.items():
            if start <= at < end:
                found.setdefault(name, set()).add(section)
    return found


def executed_names(program, arguments):
    with tempfile.TemporaryDirectory() as work:
        out = Path(work) / "callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", "--compress-strings=no",
                        "--compress-pos=no", program, *arguments],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        names = set()
        function = None
        for line in out.read_text(errors="replace").splitlines():
            if line.startswith("fn="):
                function = line[3:]
            elif function and line[:1].isdigit():
                names.add(function.split("'")[0])
        return names


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program = sys.argv[1]
    ranges = section_ranges(program)
    if ".text.cold" not in ranges:
        print(f"{program} has no .text.cold section (built without the code layout)")
        return 1
    sections = sections_by_name(program, ranges)
    cold = sorted(n for n in executed_names(program, sys.argv[2:]) if sections.get(n) == {".text.cold"})
    if not cold:
        print("no function run from .text.cold")
        return 0
    print(f"{len(cold)} functions run from .text.cold:")
    for name in cold:
        print("  " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
