#!/usr/bin/env python3
"""velm -watch and -identify against the real kernel, as root in private
mount and network namespaces (link_watch.sh starts it there):

    link_watch.py test|bench MACHINE_MAKER VELM_UNDER_ROOT WORK_DIR

The fake machine of velm_naming_machine gives the layout (its PCI tree,
slot records and panel names); veth devices with its ports' names stand
for the ports in the namespace's kernel. A fresh sysfs is mounted over
/sys, so that /sys/class/net is the namespace's, and each port's link files
in the fake tree (operstate, carrier, speed, duplex, ifindex) are links to
that real interface's files: velm reads the layout from the fake tree, the
link state from the kernel, and is woken by the kernel's own notifications.

test:  the printed lines and their order for peers going up and down, an
       interface deleted and added again (velm rescans), a rename, no line in
       2 s of silence, the JSON Lines form, SIGTERM -> 0; -identify's
       message and status on a driver without the request.
bench: the time from a change to its line, median and maximum over 100
       changes, and the CPU time velm uses over 10 s of silence.
"""

import json
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

mode, maker, under_root, work = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
failures = []


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    failures.append(message)


def sh(*args):
    subprocess.run(args, check=True)


subprocess.run(["rm", "-rf", str(work)], check=True)
work.mkdir(parents=True)
machine = work / "machine"
sh(maker, str(machine))
root = machine / "root"
config = str(machine / "velm.cfg")
sh("mount", "-t", "sysfs", "sysfs", "/sys")

LINK_FILES = ("operstate", "carrier", "speed", "duplex", "ifindex")


def point_at_kernel(name):
    """The fake interface's link files read the real interface's."""
    directory = root / "sys/class/net" / name
    for file in LINK_FILES:
        # Replaced in one step: a watch reading meanwhile finds a file.
        fresh = directory / f".{file}.new"
        fresh.symlink_to(f"/sys/class/net/{name}/{file}")
        os.replace(fresh, directory / file)


# The module's two ports (eth2, eth3 in Slot 1) and WAN (eth4 in Slot 2).
PORTS = {"eth2": "peer2", "eth3": "peer3", "eth4": "peer4"}
for port, peer in PORTS.items():
    sh("ip", "link", "add", port, "type", "veth", "peer", "name", peer)
    point_at_kernel(port)


class Watch:
    def __init__(self, *options):
        self.process = subprocess.Popen([under_root, str(root), "-watch", "-config", config, *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.buffer = b""

    def line(self, timeout):
        """The next line, or None after `timeout` seconds without one."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ "


def expect(watch, pattern, what, settling=None):
    """The next line is `pattern`; with `settling`, lines of that pattern
    may come first: the kernel sets a port's carrier at once and its
    operstate a moment later, and velm prints what sysfs says at each
    notification."""
    line = watch.line(5)
    while settling and line is not None and re.fullmatch(STAMP + settling, line) \
            and not re.fullmatch(STAMP + pattern, line):
        line = watch.line(5)
    if line is None or not re.fullmatch(STAMP + pattern, line):
        fail(f"{what}: got {line!r}, expected {pattern!r}")
    return line


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_test():
    watch = Watch()
    # One line per port, in the report's order; the USB and platform ports
    # have no kernel interface here, so no link state.
    initial = [
        r"- eth5 - - - -",
        r"MGMT eth0 - - - LAN1",
        r"LAN3 eth1 - - - LAN3",
        r"1 eth2 down - - Slot 1",
        r"2 eth3 down - - Slot 1",
        r"WAN eth4 down - - Slot 2",
        r"- eth6 - - - -",
    ]
    for pattern in initial:
        expect(watch, pattern, "initial line")

    sh("ip", "link", "set", "eth2", "up")
    expect(watch, r"1 eth2 lowerlayerdown 10000 full Slot 1", "eth2 up without its peer")
    sh("ip", "link", "set", "peer2", "up")
    expect(watch, r"1 eth2 up 10000 full Slot 1", "the peer up: carrier", settling=r"1 eth2 \S+ 10000 full Slot 1")
    sh("ip", "link", "set", "peer2", "down")
    expect(watch, r"1 eth2 lowerlayerdown 10000 full Slot 1", "the peer down: no carrier")
    sh("ip", "link", "set", "eth2", "down")
    expect(watch, r"1 eth2 down - - Slot 1", "eth2 down")

    # A port whose interface goes: the fake tree loses it first, then the
    # kernel's notification makes velm rescan.
    fake = root / "sys/class/net/eth3"
    fake_target = os.readlink(fake)
    fake.unlink()
    sh("ip", "link", "del", "eth3")
    expect(watch, r"2 eth3 removed Slot 1", "eth3 deleted")
    fake.symlink_to(fake_target)
    sh("ip", "link", "add", "eth3", "type", "veth", "peer", "name", "peer3")
    expect(watch, r"2 eth3 added Slot 1", "eth3 added again")
    expect(watch, r"2 eth3 down - - Slot 1", "eth3's link after it came")

    # The new pair's last notifications come within a second, and change
    # nothing that velm prints.
    line = watch.line(1.5)
    if line is not None:
        fail(f"a line after eth3 came: {line!r}")

    # A rename: the fake tree and the kernel both call WAN's port lan9 now
    # (one after the other: a scan between them may see either name).
    wan = root / "sys/class/net/eth4"
    device = (wan.parent / os.readlink(wan)).resolve()
    device.rename(device.with_name("lan9"))
    wan.unlink()
    (root / "sys/class/net/lan9").symlink_to(os.path.relpath(device.with_name("lan9"), wan.parent))
    point_at_kernel("lan9")  # dangling until the kernel's rename
    sh("ip", "link", "set", "eth4", "name", "lan9")
    expect(watch, r"WAN lan9 renamed eth4", "eth4 renamed lan9")
    sh("ip", "link", "set", "lan9", "up")
    expect(watch, r"WAN lan9 lowerlayerdown 10000 full Slot 2", "the renamed port's change")

    # Nothing changes: nothing is printed.
    line = watch.line(2)
    if line is not None:
        fail(f"a line in 2 s of silence: {line!r}")
    status = watch.stop()
    if status != 0:
        fail(f"SIGTERM ended -watch with {status}, not 0")

    # JSON Lines: one object per line, the same order.
    watch = Watch("-json")
    names = []
    for _ in initial:
        line = watch.line(5)
        try:
            record = json.loads(line or "")
            names.append(record["eth_name"])
            if record["event"] != "link" or set(record["link"]) != {"operstate", "carrier", "speed_mbps", "duplex"}:
                fail(f"-watch -json initial line: {line}")
        except (ValueError, KeyError, TypeError):
            fail(f"-watch -json line is no object of the form: {line!r}")
    if names != ["eth5", "eth0", "eth1", "eth2", "eth3", "lan9", "eth6"]:
        fail(f"-watch -json ports: {names}")
    sh("ip", "link", "set", "peer2", "up")  # eth2 is down: no change for it
    sh("ip", "link", "set", "eth2", "up")
    record = {}
    for _ in range(3):  # its operstate may follow its carrier a moment later
        record = json.loads(watch.line(5) or "null") or {}
        if record.get("link", {}).get("operstate") == "up":
            break
    if record.get("eth_name") != "eth2" or record.get("link") != {
            "operstate": "up", "carrier": True, "speed_mbps": 10000, "duplex": "full"}:
        fail(f"-watch -json change: {record}")
    if watch.stop() != 0:
        fail("SIGTERM did not end -watch -json with 0")

    # -identify: a veth has no LED to blink.
    result = subprocess.run([under_root, str(root), "-identify", "WAN", "1", "-config", config],
                            capture_output=True, text=True)
    if (result.returncode, result.stderr) != (150, "velm: lan9 (WAN): its driver cannot blink the port's LED\n"):
        fail(f"-identify WAN on a veth: {result.returncode} {result.stderr!r} {result.stdout!r}")


def run_bench():
    watch = Watch()
    for _ in range(7):
        watch.line(5)
    sh("ip", "link", "set", "eth2", "up")
    watch.line(5)
    delays = []
    for i in range(100):
        started = time.monotonic()
        sh("ip", "link", "set", "peer2", "up" if i % 2 == 0 else "down")
        line = watch.line(5)
        if line is None:
            fail(f"change {i} printed no line")
            continue
        delays.append(time.monotonic() - started)
    before = cpu_seconds(watch.process.pid)
    time.sleep(10)
    used = cpu_seconds(watch.process.pid) - before
    watch.stop()
    if delays:
        print(f"change to line over {len(delays)} changes: median {statistics.median(delays) * 1000:.1f} ms, "
              f"maximum {max(delays) * 1000:.1f} ms (each includes running ip)")
    print(f"CPU time over 10 s of silence: {used * 1000:.0f} ms")


run_test() if mode == "test" else run_bench()
sys.exit(1 if failures else 0)
