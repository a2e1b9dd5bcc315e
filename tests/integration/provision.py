"""What the test needs on the host: QEMU, the firmware images, a static
busybox, a Debian kernel unpacked into the cache, and a release build of
velm. Missing host tools are installed when running as root; whatever
cannot be had raises Unavailable, which the driver turns into a skip."""

from __future__ import annotations

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

from initramfs import is_static, loaded_library
from machine import OVMF_CODE, OVMF_VARS

# libarchive13: velm loads it for the captures the guest makes and the host
# replays; udev: its udevadm runs in the guest, for what udev makes of each
# port.
HOST_PACKAGES = ("qemu-system-x86", "ovmf", "busybox-static", "libarchive13", "udev")
ARCHIVE_LIBRARY = "libarchive.so.13"
KERNEL_METAPACKAGE = "linux-image-amd64"


class Unavailable(Exception):
    """Something the test needs cannot be had on this machine."""


def _log(message: str) -> None:
    print(f"[integration] {message}", flush=True)


def _run(cmd: list[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(cmd, capture_output=True, text=True, **kwargs)


def _apt_env() -> dict[str, str]:
    return dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def _apt_update() -> None:
    _log("apt-get update")
    result = _run(["apt-get", "update", "-q"], env=_apt_env())
    if result.returncode != 0:
        raise Unavailable(f"apt-get update failed: {result.stderr.strip()[-500:]}")


def _busybox_path() -> Path | None:
    for candidate in (Path("/bin/busybox"), Path("/usr/bin/busybox")):
        if candidate.exists() and is_static(candidate):
            return candidate
    return None


@dataclass(frozen=True)
class HostTools:
    qemu: str
    busybox: Path
    archive_library: Path
    udevadm: Path


def _udevadm_path() -> Path | None:
    found = shutil.which("udevadm") or next(
        (str(p) for p in (Path("/usr/bin/udevadm"), Path("/bin/udevadm")) if p.exists()), None)
    return Path(found).resolve() if found else None


def host_tools() -> HostTools:
    def present() -> HostTools | None:
        qemu = shutil.which("qemu-system-x86_64")
        busybox = _busybox_path()
        archive = loaded_library(ARCHIVE_LIBRARY)
        udevadm = _udevadm_path()
        if qemu and busybox and archive and udevadm and OVMF_CODE.exists() and OVMF_VARS.exists():
            return HostTools(qemu, busybox, archive, udevadm)
        return None

    tools = present()
    if tools:
        return tools
    if os.geteuid() != 0:
        raise Unavailable(
            "qemu-system-x86_64, OVMF, a static busybox, libarchive or udevadm is missing, and only root "
            f"may install them (apt-get install {' '.join(HOST_PACKAGES)})"
        )
    _log(f"installing {' '.join(HOST_PACKAGES)}")
    cmd = ["apt-get", "install", "-y", "-q", "--no-install-recommends", *HOST_PACKAGES]
    result = _run(cmd, env=_apt_env())
    if result.returncode != 0:
        # A fresh machine may have no package lists yet.
        _apt_update()
        result = _run(cmd, env=_apt_env())
    if result.returncode != 0:
        raise Unavailable(f"cannot install {' '.join(HOST_PACKAGES)}: {result.stderr.strip()[-500:]}")
    tools = present()
    if not tools:
        raise Unavailable("QEMU, OVMF, a static busybox, libarchive or udevadm still missing after installing them")
    return tools


@dataclass(frozen=True)
class Kernel:
    image: Path
    root: Path  # the unpacked package
    version: str  # the module directory's name


def _unpacked_kernel(directory: Path) -> Kernel | None:
    if not (directory / ".complete").exists():
        return None
    images = sorted((directory / "boot").glob("vmlinuz-*"))
    if not images:
        return None
    version = images[0].name[len("vmlinuz-"):]
    return Kernel(images[0], directory, version)


def _kernel_package() -> str:
    def depends() -> str | None:
        result = _run(["apt-cache", "depends", KERNEL_METAPACKAGE])
        for line in result.stdout.splitlines():
            line = line.strip().lstrip("|")
            if line.startswith("Depends: linux-image-"):
                return line.split(":", 1)[1].strip()
        return None

    package = depends()
    if package is None and os.geteuid() == 0:
        _apt_update()
        package = depends()
    if package is None:
        raise Unavailable(f"apt knows no {KERNEL_METAPACKAGE}")
    return package


def kernel(cache: Path) -> Kernel:
    """A kernel unpacked with dpkg -x into the cache, downloaded once: a
    kernel already in the cache is used as it is, without asking apt."""
    kernels = cache / "kernel"
    for directory in sorted(kernels.glob("linux-image-*"), reverse=True):
        found = _unpacked_kernel(directory)
        if found:
            return found
    if shutil.which("apt-get") is None or shutil.which("dpkg") is None:
        raise Unavailable("no kernel in the cache and no apt-get/dpkg to fetch one")
    package = _kernel_package()
    download = kernels / "download"
    if download.exists():
        shutil.rmtree(download)
    download.mkdir(parents=True)
    _log(f"apt-get download {package}")
    result = _run(["apt-get", "download", package], cwd=download)
    debs = sorted(download.glob("*.deb"))
    if result.returncode != 0 or not debs:
        raise Unavailable(f"cannot download {package}: {result.stderr.strip()[-500:]}")
    target = kernels / package
    if target.exists():
        shutil.rmtree(target)
    _log(f"dpkg -x {debs[0].name}")
    result = _run(["dpkg", "-x", str(debs[0]), str(target)])
    if result.returncode != 0:
        raise Unavailable(f"cannot unpack {debs[0].name}: {result.stderr.strip()[-500:]}")
    shutil.rmtree(download)
    (target / ".complete").write_text(package + "\n")
    found = _unpacked_kernel(target)
    if not found:
        raise Unavailable(f"{package} holds no kernel image")
    return found


def release_velm(source: Path, build: Path, cmake: str, jobs: int) -> Path:
    """A plain Release build of the command: the guest must not run the
    sanitizer build of the test preset."""
    configure = [
        cmake, "-S", str(source), "-B", str(build),
        "-DCMAKE_BUILD_TYPE=Release", "-DVELM_BUILD_TESTS=OFF", "-DVELM_SANITIZE=OFF",
    ]
    for cmd in (configure, [cmake, "--build", str(build), "--target", "velm", "-j", str(jobs)]):
        result = _run(cmd)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed:\n{result.stdout}\n{result.stderr}")
    binary = build / "cli" / "velm"
    if not binary.exists():
        raise RuntimeError(f"the release build made no {binary}")
    return binary
