#!/usr/bin/env python3
"""Counts the PCI configuration-space bytes a run read, from its strace log.

    config_reads.py STRACE_LOG

The log is strace's output of one run with
    strace -y -s 0 -e trace=openat,read,pread64,lseek,close
(-y names each descriptor's file, by its real path). A file named "config"
below a "devices" directory is a PCI function's configuration space; the
paths it is reached by (the interface's device/config, a link below
/sys/bus/pci/devices) all end in the one real path. Prints one line:
    functions N bytes B per_function B/N reread R
R being the bytes read more than once from the same function.
"""

import re
import sys

# name(FD<path>, ...) = RESULT, the result of openat being FD<path> too.
CALL = re.compile(r"^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+)(?:<([^>]*)>)?")
DESCRIPTOR = re.compile(r"^(\d+)<([^>]*)>")


def is_config(path):
    return path.endswith("/config") and "/devices/" in path


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    positions = {}  # descriptor -> file offset, for read()
    read_bytes = {}  # real path -> bytes read
    seen = {}  # real path -> offsets read
    for line in open(argv[1], errors="replace"):
        match = CALL.match(line)
        if not match:
            continue
        call, args, result = match.group(1), match.group(2), int(match.group(3))
        if call == "openat":
            if result >= 0:
                positions[result] = 0
            continue
        descriptor = DESCRIPTOR.match(args)
        if not descriptor:
            continue
        fd, path = int(descriptor.group(1)), descriptor.group(2)
        if call == "lseek" and result >= 0:
            positions[fd] = result
        elif call == "close":
            positions.pop(fd, None)
        elif call in ("read", "pread64") and result > 0:
            if call == "read":
                offset = positions.get(fd, 0)
                positions[fd] = offset + result
            else:
                offset = int(args.rsplit(",", 1)[1])
            if is_config(path):
                read_bytes[path] = read_bytes.get(path, 0) + result
                seen.setdefault(path, set()).update(range(offset, offset + result))

    total = sum(read_bytes.values())
    reread = sum(read_bytes[p] - len(seen[p]) for p in read_bytes)
    count = len(read_bytes)
    print(f"functions {count} bytes {total} per_function {total / count if count else 0:.1f} reread {reread}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
