#!/usr/bin/env python3
"""room_order.py against small libraries that break the order and keep it.

    room_order_test.py ROOM_ORDER_PY
"""

import pathlib
import subprocess
import sys
import tempfile

HEADER = "#define VELM_API\nVELM_API int velm_report(void);\nVELM_API int velm_low(int x);\n"
ROOMS = ["text", "sys", "lifecycle", "tables", "smbios", "platform", "modules", "bypass", "discovery", "naming",
         "pipeline", "audit", "report"]

# (name, files, faults expected in the output, or none for a clean library)
CASES = [
    ("a higher room's API function called from below",
     {"report/report.cpp": 'extern "C" int velm_report(void) { return 0; }\n',
      "bypass/writer.cpp": '#include "libvelm.h"\nint write() { return velm_report(); }\n'},
     ["lib/bypass/writer.cpp:2: bypass (floor 3) calls velm_report of libvelm.h, defined in report"]),
    ("a lower room's API function called from above",
     {"bypass/low.cpp": 'extern "C" int velm_low(int x) {\n    return x;\n}\n',
      "report/report.cpp": 'extern "C" int velm_report(void) { return velm_low(1); }\n'},
     None),
    ("a room of the same floor",
     {"bypass/low.cpp": 'extern "C" int velm_low(int x) { return x; }\n',
      "modules/names.cpp": 'int names() { return velm_low(2); }\n'},
     ["lib/modules/names.cpp:1: modules calls velm_low of libvelm.h, defined in bypass on the same floor"]),
    ("names in comments and strings are no calls",
     {"report/report.cpp": 'extern "C" int velm_report(void) { return 0; }\n',
      "bypass/writer.cpp": '// velm_report() lists them\nconst char *w = "velm_report()";\n/* velm_report(\n) */\n'},
     None),
]


def run(room_order, files):
    with tempfile.TemporaryDirectory() as top:
        lib = pathlib.Path(top) / "lib"
        for room in ROOMS:
            (lib / room).mkdir(parents=True)
            (lib / room / "keep.h").write_text("#pragma once\n")
        (lib / "include").mkdir()
        # The rooms above the library, beside it.
        for room in ("capture", "cli"):
            (pathlib.Path(top) / room).mkdir()
        (lib / "include" / "libvelm.h").write_text(HEADER)
        for name, text in files.items():
            (lib / name).write_text(text)
        done = subprocess.run([sys.executable, room_order, str(lib)], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failed = 0
    for name, files, faults in CASES:
        status, out = run(sys.argv[1], files)
        wanted = 0 if faults is None else 1
        missing = [f for f in faults or [] if f not in out]
        if status != wanted or missing:
            failed += 1
            print(f"FAIL {name}: status {status}, wanted {wanted}; missing {missing}\n{out}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
