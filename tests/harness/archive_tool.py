#!/usr/bin/env python3
"""Tar archives for the capture tests, made and read with Python's own
tarfile module rather than with the libarchive velm uses:

    unpack ARCHIVE DIRECTORY    unpack a capture velm wrote, as it stands
    pack DIRECTORY ARCHIVE      pack a directory's contents as a .tar.gz
    hostile KIND ARCHIVE TARGET a capture made to harm: KIND is one of
                                absolute (an entry at TARGET/absolute),
                                dotdot (an entry ../dotdot, and TARGET
                                unused), etc_link (sys a link to /etc, and
                                sys/TARGET a file through it), outside_link
                                (sys a link to TARGET, a file through it),
                                chained_link (links whose words stay inside
                                but lead to TARGET's parent), device (dev/mem
                                a character device), fifo, hardlink
                                (a hard link to TARGET), truncated (a good
                                capture cut short), not_archive (text),
                                plain_tar (a capture without gzip),
                                duplicate (velm-capture.txt twice, the second
                                other), sparse (a sparse file of 200 MB),
                                pax_headers (300 MiB of extended headers),
                                link_loop (links leading round in a
                                circle), below_link (a file put through a
                                link of the capture's own), deep_below_link
                                (the same 40 directories deep, below
                                directories an earlier entry made), deep (a chain of
                                1,100 directories, TARGET unused)
    list ARCHIVE                one line per entry: TYPE PATH [LINK TARGET]
    many COUNT ARCHIVE          a harmless capture of COUNT empty files
    tree DIRECTORY ARCHIVE      pack a directory's contents as ./-relative entries,
                                as velm names them (same as pack)

Every hostile archive also holds a harmless velm-capture.txt first, so
that what refuses it is the entry itself. Exit status 0, or 1 after a
message.
"""

import io
import random
import sys
import tarfile

MANIFEST = b"velm capture 1\ncommand line: velm -capture c.tar.gz\nfiles:\nlistings:\n"


def add_file(archive: tarfile.TarFile, name: str, data: bytes) -> None:
    info = tarfile.TarInfo(name)
    info.size = len(data)
    archive.addfile(info, io.BytesIO(data))


def add_special(archive: tarfile.TarFile, name: str, kind: bytes, link: str = "") -> None:
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    if kind == tarfile.CHRTYPE:
        info.devmajor, info.devminor = 1, 1
    archive.addfile(info)


def hostile(kind: str, path: str, target: str) -> None:
    if kind == "not_archive":
        with open(path, "wb") as out:
            out.write(b"this is a report, not a capture\n" * 40)
        return
    if kind == "truncated":
        buffer = io.BytesIO()
        with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
            add_file(archive, "velm-capture.txt", MANIFEST)
            # Data that does not compress, so that the cut falls inside it.
            add_file(archive, "sys/class/net/blob", random.Random(7).randbytes(1 << 20))
        data = buffer.getvalue()
        with open(path, "wb") as out:
            out.write(data[: len(data) * 3 // 5])
        return
    if kind == "plain_tar":
        with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as archive:
            add_file(archive, "velm-capture.txt", MANIFEST)
        return
    if kind == "sparse":
        # A sparse file as GNU tar writes it in pax format 0.1: five bytes
        # of data standing for 200 MB.
        with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT) as archive:
            add_file(archive, "velm-capture.txt", MANIFEST)
            info = tarfile.TarInfo("sys/sparse")
            info.size = 5
            info.pax_headers = {"GNU.sparse.map": "0,5", "GNU.sparse.size": str(200 * 10**6),
                                "GNU.sparse.name": "sys/sparse", "GNU.sparse.major": "0", "GNU.sparse.minor": "1"}
            archive.addfile(info, io.BytesIO(b"12345"))
        return
    with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT) as archive:
        add_file(archive, "velm-capture.txt", MANIFEST)
        if kind == "duplicate":
            add_file(archive, "velm-capture.txt", MANIFEST + b"  file sys/other (0 bytes)\n")
        elif kind == "pax_headers":
            # Metadata no entry shows: a comment of 512 KiB (below libarchive's
            # own limit for one header) on each of 600 files.
            comment = "x" * (1 << 19)
            for index in range(600):
                info = tarfile.TarInfo(f"sys/meta/{index}")
                info.pax_headers = {"comment": comment}
                archive.addfile(info, io.BytesIO(b""))
        elif kind == "link_loop":
            add_special(archive, "sys/a", tarfile.SYMTYPE, "b")
            add_special(archive, "sys/b", tarfile.SYMTYPE, "a")
        elif kind == "below_link":
            info = tarfile.TarInfo("real")
            info.type = tarfile.DIRTYPE
            archive.addfile(info)
            add_special(archive, "sys", tarfile.SYMTYPE, "real")
            add_file(archive, "sys/through", b"through a link\n")
        elif kind == "deep_below_link":
            deep = "sys/" + "d/" * 40
            add_file(archive, deep + "first", b"the directories made\n")
            add_special(archive, deep + "through", tarfile.SYMTYPE, ".")
            add_file(archive, deep + "through/last", b"through a link\n")
        elif kind == "deep":
            add_file(archive, "a/" * 1100 + "end", b"deep\n")
        elif kind == "absolute":
            add_file(archive, target + "/absolute", b"escaped\n")
        elif kind == "dotdot":
            add_file(archive, "sys/../../dotdot", b"escaped\n")
        elif kind == "etc_link":
            add_special(archive, "sys", tarfile.SYMTYPE, "/etc")
            add_file(archive, "sys/" + target, b"escaped\n")
        elif kind == "outside_link":
            add_special(archive, "sys", tarfile.SYMTYPE, "../../../../../../../../.." + target)
            add_file(archive, "sys/escaped", b"escaped\n")
        elif kind == "chained_link":
            # "up" is the top itself, so "sys/out" -> "up/.." leaves it.
            info = tarfile.TarInfo("sys")
            info.type = tarfile.DIRTYPE
            archive.addfile(info)
            add_special(archive, "sys/up", tarfile.SYMTYPE, "..")
            add_special(archive, "sys/out", tarfile.SYMTYPE, "up/..")
        elif kind == "device":
            add_special(archive, "dev/mem", tarfile.CHRTYPE)
        elif kind == "fifo":
            add_special(archive, "sys/class/net/eth0", tarfile.FIFOTYPE)
        elif kind == "hardlink":
            add_special(archive, "sys/passwd", tarfile.LNKTYPE, target)
        else:
            raise SystemExit(f"unknown kind {kind}")


def main(argv: list[str]) -> int:
    if len(argv) == 3 and argv[0] == "unpack":
        with tarfile.open(argv[1]) as archive:
            archive.extractall(argv[2])
    elif len(argv) == 3 and argv[0] == "pack":
        with tarfile.open(argv[2], "w:gz", format=tarfile.PAX_FORMAT) as archive:
            archive.add(argv[1], arcname=".")
    elif len(argv) == 4 and argv[0] == "hostile":
        hostile(argv[1], argv[2], argv[3])
    elif len(argv) == 3 and argv[0] == "many":
        with tarfile.open(argv[2], "w:gz", format=tarfile.PAX_FORMAT) as archive:
            add_file(archive, "velm-capture.txt", MANIFEST)
            for index in range(int(argv[1])):
                add_file(archive, f"sys/many/{index // 1000}/{index}", b"")
    elif len(argv) == 2 and argv[0] == "list":
        with tarfile.open(argv[1]) as archive:
            for member in archive.getmembers():
                kind = "dir" if member.isdir() else "link" if member.issym() else "file" if member.isfile() else "other"
                line = f"{kind} {member.name}"
                if member.issym():
                    line += f" {member.linkname}"
                print(line)
    else:
        print(__doc__, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
