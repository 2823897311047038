"""A PEP 517 build backend for the trisep module: CMake builds it, this packs the wheel.

Nothing is downloaded: CMake, pybind11 and numpy come from Debian (scripts/setup). The build
folder is build-pip/ in the source tree, or TRISEP_PIP_BUILD_DIR; TRISEP_JOBS limits the
compile jobs. Only wheels: pip installs from the tree, there is no source distribution.
"""

import base64
import hashlib
import os
import re
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
NAME = "trisep"


def _version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", text).group(1)


def _tag():
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{python}-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
            "Summary: Sines, transients and noise from numpy arrays\n"
            "Requires-Python: >=3.9\nRequires-Dist: numpy\n"
            "Provides-Extra: dask\nRequires-Dist: distributed; extra == \"dask\"\n")


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata())
    return folder.name


def _build_module():
    build = Path(os.environ.get("TRISEP_PIP_BUILD_DIR", ROOT / "build-pip"))
    options = ["-DCMAKE_BUILD_TYPE=Release", "-DTRISEP_BUILD_PLUGIN=OFF",
               "-DTRISEP_BUILD_TESTS=OFF", "-DTRISEP_BUILD_BENCH=OFF",
               "-DTRISEP_BUILD_STRESS=OFF", f"-DPython_EXECUTABLE={sys.executable}"]
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", *options],
                   check=True, stdout=sys.stderr)
    jobs = os.environ.get("TRISEP_JOBS", str(os.cpu_count() or 1))
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "trisep_python"],
                   check=True, stdout=sys.stderr)
    return build / "python" / NAME


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    package = _build_module()
    files = {f"{NAME}/{p.name}": p.read_bytes() for p in sorted(package.iterdir())
             if p.is_file() and (p.suffix in (".py", ".pyi", ".so") or p.name == "py.typed")}
    info = _dist_info()
    files[f"{info}/METADATA"] = _metadata().encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: trisep_build\n"
                              f"Root-Is-Purelib: false\nTag: {_tag()}\n").encode()
    files[f"{info}/top_level.txt"] = f"{NAME}\n".encode()
    record = []
    for name, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{name},sha256={digest},{len(data)}")
    record.append(f"{info}/RECORD,,")
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()

    wheel = f"{NAME}-{_version()}-{_tag()}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name, data)
    return wheel
