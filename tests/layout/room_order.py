#!/usr/bin/env python3
"""The rooms of the library (the folders of lib/), the rooms above it (the
capture room and the command, folders of the project's top) and the floors
they stand on.

    room_order.py LIB_DIR

A file includes headers of its own room and of rooms on lower floors only;
rooms on one floor do not include each other, so no two rooms can ever
include each other. Fails, naming every include that breaks the order, when
a room includes one on its own or a higher floor, when a folder of lib/
stands on no floor, or when an include names a library header other than as
"room/file.h" (a relative path would hide the room it reaches into).

The public header declares functions of many rooms, so including it says
nothing of which room a file reaches into: each function of the C API
belongs to the room whose source defines it, and a call from another room
obeys the same order as an include of that room would.
"""

import pathlib
import re
import sys

# Bottom to top: what a folder may use is everything below it.
FLOORS = [
    ["text"],       # bounded copy, escape, trims, key lines, line reader, message lines
    ["sys", "lifecycle"],  # system root, handles, file replace; open state, option settings, version
    ["tables"],     # the tables, their lookups, what a report shows of an entry, the findings list
    ["smbios", "platform", "modules", "bypass"],
    ["discovery"],  # the port scan names modules and reads bypass descriptors as it goes
    ["naming"],
    ["pipeline"],
    ["audit"],      # velm -check opens the library itself
    ["report"],     # the JSON report says where a port sits as naming does, and what the audit finds
    ["capture"],    # capture and replay, over the library's internal headers
    ["cli"],        # the command, which calls the capture room
]

# Rooms that are folders of the project's top rather than of lib/.
TOP_ROOMS = ["capture", "cli"]

# The public header, which every room may include and which includes no room.
PUBLIC = "include"
SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
API_FUNCTION = re.compile(r'^\s*VELM_API\b[^;(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\(', re.MULTILINE)
# Comments, then string and character literals: what is left is code.
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.DOTALL)
LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')


def code_of(text):
    """The text with comments and literals blanked, lines kept in place."""
    blank = lambda m: re.sub(r'[^\n]', ' ', m.group(0))
    return LITERAL.sub(blank, COMMENT.sub(blank, text))


def api_functions(lib):
    """The function names the public headers declare."""
    names = set()
    public = lib / PUBLIC
    if public.is_dir():
        for header in public.iterdir():
            if header.is_file():
                names.update(API_FUNCTION.findall(code_of(header.read_text(errors="replace"))))
    return names


def definition(name):
    """A definition of `name` at the start of a line: its return type, the
    name, the parameters and the opening brace, without a semicolon between."""
    return re.compile(r'^[A-Za-z_"][^;{}()\n]*\b' + re.escape(name) + r'\s*\([^;{}]*\)\s*\{', re.MULTILINE)


def floor_of():
    floors = {}
    for level, rooms in enumerate(FLOORS):
        for room in rooms:
            if room in floors:
                raise SystemExit(f"room_order.py: {room} stands on two floors")
            floors[room] = level
    return floors


def check(lib):
    floors = floor_of()
    faults = []
    top = lib.parent
    folders = {p.name for p in lib.iterdir() if p.is_dir()} - {PUBLIC}
    lib_rooms = floors.keys() - set(TOP_ROOMS)
    faults += [f"lib/{room}/ stands on no floor of FLOORS in {__file__}" for room in sorted(folders - lib_rooms)]
    faults += [f"room {room} of the floors has no folder lib/{room}/" for room in sorted(lib_rooms - folders)]
    faults += [f"room {room} of the floors has no folder {room}/" for room in TOP_ROOMS if not (top / room).is_dir()]
    public_headers = {p.name for p in (lib / PUBLIC).iterdir()} if (lib / PUBLIC).is_dir() else set()

    sources = [(p, p.relative_to(lib), "lib/") for p in lib.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES]
    if not sources:
        faults.append(f"no sources below {lib}")
    faults += check_api_calls(lib, [path for path, _, _ in sources], floors)
    for room in TOP_ROOMS:
        sources += [(p, p.relative_to(top), "") for p in (top / room).rglob("*")
                    if p.is_file() and p.suffix in SOURCE_SUFFIXES]
    for path, relative, prefix in sorted(sources):
        room = relative.parts[0] if len(relative.parts) > 1 else None
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            where = f"{prefix}{relative}:{number}"
            target = name.split("/")[0] if "/" in name else None
            if name in public_headers:
                if room == PUBLIC:
                    faults.append(f"{where}: the public header includes {name}")
                continue
            if target not in floors:
                if quoted:
                    faults.append(f'{where}: "{name}" names no room; include library headers as "room/file.h"')
                continue  # a system header
            if room == PUBLIC:
                faults.append(f"{where}: the public header includes the internal {name}")
            elif room is None or room == target:
                continue
            elif room not in floors:
                continue  # reported above
            else:
                faults += order_fault(where, room, f"includes {name}, of", target, floors)
    return faults


def order_fault(where, room, uses, target, floors):
    """The fault, as a list of none or one, of `room` using `target` ("ROOM
    USES TARGET on ...")."""
    if floors[target] == floors[room]:
        return [f"{where}: {room} {uses} {target} on the same floor"]
    if floors[target] > floors[room]:
        return [f"{where}: {room} (floor {floors[room]}) {uses} {target} on floor {floors[target]} above it"]
    return []


def room_of(lib, path):
    relative = path.relative_to(lib)
    return relative.parts[0] if len(relative.parts) > 1 else None


def check_api_calls(lib, sources, floors):
    """Calls of the public header's functions across the floors."""
    names = api_functions(lib)
    codes = {path: code_of(path.read_text(errors="replace")) for path in sources}
    owner = {}
    for path, code in codes.items():
        room = room_of(lib, path)
        for name in names:
            if room in floors and definition(name).search(code):
                owner[name] = room
    faults = []
    for path, code in codes.items():
        room = room_of(lib, path)
        if room not in floors:
            continue
        for name, target in sorted(owner.items()):
            if target == room:
                continue
            for match in re.finditer(r'(?<![A-Za-z0-9_])' + re.escape(name) + r'\s*\(', code):
                number = code.count("\n", 0, match.start()) + 1
                where = f"lib/{path.relative_to(lib)}:{number}"
                faults += order_fault(where, room, f"calls {name} of libvelm.h, defined in", target, floors)
    return faults


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    faults = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the room order: a room uses its own floor's rooms never, "
              "the floors below it only")
        return 1
    print("rooms: " + " | ".join(", ".join(rooms) for rooms in FLOORS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
