"""The guest's initramfs: busybox, the release velm with its shared
libraries and those it loads itself (libarchive, for captures), the host's
udevadm with its shared libraries (its builtins, run without udevd), the kernel
modules the guest's devices need, and the init script, written as an
uncompressed newc cpio archive."""

from __future__ import annotations

import lzma
import re
import stat
import struct
import subprocess
from pathlib import Path

class Archive:
    """Files of a cpio archive, keyed by their absolute guest path."""

    def __init__(self) -> None:
        self._entries: dict[str, tuple[int, bytes, int]] = {}

    def _parents(self, path: str) -> None:
        parts = path.strip("/").split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            directory = "/" + "/".join(parts[:depth])
            self._entries.setdefault(directory, (stat.S_IFDIR | 0o755, b"", 0))

    def directory(self, path: str) -> None:
        self._parents(path + "/x")

    def file(self, path: str, data: bytes, mode: int = 0o644) -> None:
        self._parents(path)
        self._entries[path] = (stat.S_IFREG | mode, data, 0)

    def char_device(self, path: str, major: int, minor: int) -> None:
        self._parents(path)
        self._entries[path] = (stat.S_IFCHR | 0o600, b"", (major << 8) | minor)

    def write(self, target: Path) -> None:
        with target.open("wb") as out:
            for inode, path in enumerate(sorted(self._entries), start=1):
                mode, data, rdev = self._entries[path]
                _write_entry(out, inode, path.lstrip("/"), mode, data, rdev)
            _write_entry(out, 0, "TRAILER!!!", 0, b"", 0)


def _write_entry(out, inode: int, name: str, mode: int, data: bytes, rdev: int) -> None:
    encoded = name.encode() + b"\0"
    fields = (
        inode, mode, 0, 0, 2 if stat.S_ISDIR(mode) else 1, 0, len(data),
        0, 0, rdev >> 8, rdev & 0xFF, len(encoded), 0,
    )
    header = b"070701" + b"".join(b"%08x" % value for value in fields)
    out.write(header + encoded)
    out.write(b"\0" * (-(len(header) + len(encoded)) % 4))
    out.write(data)
    out.write(b"\0" * (-len(data) % 4))


def is_static(binary: Path) -> bool:
    """True when the ELF file has no program interpreter."""
    data = binary.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return False
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    for index in range(phnum):
        p_type, = struct.unpack_from("<I", data, phoff + index * phentsize)
        if p_type == 3:  # PT_INTERP
            return False
    return True


def shared_libraries(binary: Path) -> list[Path]:
    """The libraries the dynamic loader maps for ``binary``, loader included."""
    listing = subprocess.run(
        ["ldd", str(binary)], check=True, capture_output=True, text=True
    ).stdout
    libraries = []
    for line in listing.splitlines():
        match = re.search(r"(?:=>\s*)?(/\S+)\s+\(0x", line)
        if match:
            libraries.append(Path(match.group(1)))
    return libraries


def loaded_library(soname: str) -> Path | None:
    """Where the dynamic loader finds a library loaded by name (dlopen), by
    the host's loader cache; None when it has none."""
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        name, _, rest = line.strip().partition(" ")
        if name == soname and "=>" in rest:
            return Path(rest.split("=>", 1)[1].strip())
    return None


def _modinfo(module: Path) -> dict[str, str]:
    """The key=value pairs of an ELF64 module's .modinfo section."""
    data = module.read_bytes()
    if module.suffix == ".xz":
        data = lzma.decompress(data)
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def section(index: int) -> tuple[int, int, int]:
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", data, shoff + index * shentsize)
        return name, offset, size

    _, names_offset, _ = section(shstrndx)
    info: dict[str, str] = {}
    for index in range(shnum):
        name, offset, size = section(index)
        end = data.index(b"\0", names_offset + name)
        if data[names_offset + name:end] == b".modinfo":
            for item in data[offset:offset + size].split(b"\0"):
                key, sep, value = item.decode(errors="replace").partition("=")
                if sep:
                    info.setdefault(key, value)
    return info


def _module_name(path: Path) -> str:
    name = path.name.split(".ko")[0]
    return name.replace("-", "_")


def resolve_modules(module_root: Path, wanted: tuple[str, ...]) -> list[Path]:
    """The wanted modules and everything they depend on, dependencies first,
    as paths relative to ``module_root``."""
    by_name = {
        _module_name(path): path.relative_to(module_root)
        for path in (module_root / "kernel").rglob("*.ko*")
    }
    builtin = set()
    builtin_list = module_root / "modules.builtin"
    if builtin_list.exists():
        builtin = {_module_name(Path(line)) for line in builtin_list.read_text().split()}

    ordered: list[Path] = []
    seen: set[str] = set()

    def visit(name: str) -> None:
        name = name.replace("-", "_")
        if name in seen or name in builtin:
            return
        seen.add(name)
        if name not in by_name:
            raise FileNotFoundError(f"kernel module {name} is not in {module_root}")
        path = by_name[name]
        for dependency in filter(None, _modinfo(module_root / path).get("depends", "").split(",")):
            visit(dependency)
        ordered.append(path)

    for name in wanted:
        visit(name)
    return ordered


def build(
    target: Path,
    init_script: Path,
    busybox: Path,
    velm: Path,
    kernel_root: Path,
    kernel_version: str,
    modules: tuple[str, ...],
    extra_files: dict[str, bytes],
    loaded_libraries: tuple[Path, ...] = (),
    programs: dict[str, Path] | None = None,
) -> None:
    """Writes the archive; ``modules`` and their dependencies come along,
    with a modules.dep for modprobe, and so do ``loaded_libraries`` (which
    velm loads with dlopen) with the libraries they need, each at its host
    path, where the guest's loader looks too. ``programs`` maps a guest path
    to a host binary, which comes with its shared libraries likewise."""
    archive = Archive()
    for directory in ("/proc", "/sys", "/dev", "/tmp", "/etc", "/bin", "/sbin", "/usr/bin", "/usr/sbin"):
        archive.directory(directory)
    # The kernel opens the console before it runs /init, before devtmpfs.
    archive.char_device("/dev/console", 5, 1)
    archive.file("/init", init_script.read_bytes(), 0o755)
    archive.file("/bin/busybox", busybox.read_bytes(), 0o755)
    archive.file("/bin/velm", velm.read_bytes(), 0o755)
    for library in shared_libraries(velm):
        archive.file(str(library), library.resolve().read_bytes(), 0o755)
    for guest_path, program in (programs or {}).items():
        archive.file(guest_path, program.read_bytes(), 0o755)
        if not is_static(program):
            for library in shared_libraries(program):
                archive.file(str(library), library.resolve().read_bytes(), 0o755)
    for loaded in loaded_libraries:
        archive.file(str(loaded), loaded.resolve().read_bytes(), 0o755)
        for library in shared_libraries(loaded):
            archive.file(str(library), library.resolve().read_bytes(), 0o755)

    module_root = kernel_root / "lib" / "modules" / kernel_version
    guest_module_root = f"/lib/modules/{kernel_version}"
    modules = resolve_modules(module_root, modules)
    dep_lines = []
    for index, module in enumerate(modules):
        data = (module_root / module).read_bytes()
        if module.suffix == ".xz":
            data = lzma.decompress(data)
            module = module.with_suffix("")
        archive.file(f"{guest_module_root}/{module}", data)
        # Dependencies come first in the list; the ones a module really
        # needs are among them, and modprobe loads only those it names.
        deps = _depends_of(module_root, modules, index)
        dep_lines.append(f"{module}: {' '.join(str(d) for d in deps)}".rstrip())
    archive.file(f"{guest_module_root}/modules.dep", ("\n".join(dep_lines) + "\n").encode())

    for path, data in extra_files.items():
        archive.file(path, data)
    archive.write(target)


def _depends_of(module_root: Path, modules: list[Path], index: int) -> list[Path]:
    """The direct and indirect dependencies of ``modules[index]`` as
    modules.dep lists them: modprobe loads them from the last to the first,
    so each comes before the modules it needs (``modules`` has dependencies
    first: its order reversed)."""
    by_name = {_module_name(path): path for path in modules}
    found: set[Path] = set()

    def visit(path: Path) -> None:
        for name in filter(None, _modinfo(module_root / path).get("depends", "").split(",")):
            dependency = by_name.get(name.replace("-", "_"))
            if dependency is not None and dependency not in found:
                found.add(dependency)
                visit(dependency)

    visit(modules[index])
    return [_plain(path) for path in reversed(modules) if path in found]


def _plain(module: Path) -> Path:
    return module.with_suffix("") if module.suffix == ".xz" else module
