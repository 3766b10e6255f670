"""The build backend (PEP 517) of the qelt package: it builds the extension
and the libraries with the project's own CMake, installs the package and
the libraries into a staging folder, and packs that folder as a wheel.

The package's name and version are those of its METADATA, which CMake makes
from project(); the wheel holds what the install put in the package folder
and the dist-info folder, and adds only a wheel's own files (WHEEL, RECORD)
and the licence. Standard library only, so that pip installs from the source
tree offline, with or without build isolation.

config_settings: build-dir, the CMake build folder (default
build/python-TAG under the source tree, kept to rebuild only what changed).
CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: every core).
"""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from email.parser import Parser
from pathlib import Path

PACKAGE = "qelt"


def _tag():
    """The wheel's tag: this interpreter and its ABI, and the platform as
    Python names it (the libraries are built here, for this system only)."""
    if sys.implementation.name != "cpython":
        raise RuntimeError(f"the qelt extension builds for CPython only, not {sys.implementation.name}")
    # SOABI cpython-311-x86_64-linux-gnu: the ABI is cp311 (cp311d for a debug build).
    abi = "cp" + sysconfig.get_config_var("SOABI").split("-")[1]
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{abi}-{platform}"


def _run(*command):
    subprocess.run([str(part) for part in command], check=True)


def _stage(build, stage):
    """Configures and builds the package's target and installs the libraries
    and the package into stage. The libraries go into the package folder
    itself, where the extension's run path ($ORIGIN) finds them; the private
    SQLite, libqelt_sqlite.so, in a folder there whose name no import can
    take, since Python would list a .so beside __init__.py as a submodule."""
    root = Path.cwd()
    _run(
        "cmake", "-S", root, "-B", build,
        "-DCMAKE_BUILD_TYPE=Release",
        f"-DPython3_EXECUTABLE={sys.executable}",
        "-DQELT_BUILD_PYTHON=ON",
        "-DQELT_BUILD_TESTS=OFF",
        f"-DCMAKE_INSTALL_PREFIX={stage}",
        "-DQELT_PYTHON_INSTALL_DIR:STRING=.",
        f"-DCMAKE_INSTALL_LIBDIR={PACKAGE}",
        f"-DQELT_PRIVATE_LIBDIR={PACKAGE}/private.libs",
    )
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    # The components also hold the Debian packages' changelog, which the
    # wheel leaves out but their install needs.
    _run("cmake", "--build", build, "--target", "qelt_python", "qelt_deb_changelog", "--parallel", jobs)
    shutil.rmtree(stage, ignore_errors=True)
    for component in ("libs", "python"):
        _run("cmake", "--install", build, "--component", component, "--prefix", stage, "--strip")


def _files(stage):
    """The wheel's files, by their name in it: the package folder and the
    dist-info. A library's symbolic link (its SONAME) stands for the file it
    names, which a wheel cannot link to and which nothing loads by its own name."""
    # The dist-info last, as wheels have it.
    folders = [stage / PACKAGE, *stage.glob("*.dist-info")]
    found = [p for folder in folders for p in sorted(folder.rglob("*")) if p.is_file()]
    linked = {p.resolve() for p in found if p.is_symlink()}
    return {p.relative_to(stage).as_posix(): p for p in found if p.is_symlink() or p.resolve() not in linked}


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    """PEP 517: builds the wheel into wheel_directory and returns its file name."""
    del metadata_directory
    tag = _tag()
    build = Path((config_settings or {}).get("build-dir") or Path.cwd() / "build" / f"python-{tag}").resolve()
    stage = build / "wheel-stage"
    _stage(build, stage)

    files = _files(stage)
    dist_info = next(name.split("/")[0] for name in files if name.endswith(".dist-info/METADATA"))
    metadata = Parser().parsestr((stage / dist_info / "METADATA").read_text(encoding="utf-8"))
    name, version = metadata["Name"], metadata["Version"]
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    if not any(n.startswith(f"{PACKAGE}/_qelt") and n.endswith(suffix) for n in files):
        raise RuntimeError(f"the build made no extension for this interpreter ({suffix}): {sorted(files)}")

    extra = {
        f"{dist_info}/WHEEL": (
            f"Wheel-Version: 1.0\nGenerator: qelt_build\nRoot-Is-Purelib: false\nTag: {tag}\n"
        ).encode(),
        f"{dist_info}/LICENSE": (Path.cwd() / "LICENSE").read_bytes(),
    }
    wheel_name = f"{name}-{version}-{tag}.whl"
    record = f"{dist_info}/RECORD"
    lines = []
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for arcname, path in files.items():
            data = path.read_bytes()
            info = zipfile.ZipInfo.from_file(path, arcname)
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            lines.append(_record_line(arcname, data))
        for arcname, data in extra.items():
            wheel.writestr(arcname, data)
            lines.append(_record_line(arcname, data))
        wheel.writestr(record, "".join(lines) + f"{record},,\n")
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    """PEP 517: nothing to install; CMake, the compiler and pybind11 come from the system."""
    del config_settings
    return []
