# SPDX-License-Identifier: MIT
"""Builds the extension over the C library of the enclosing source tree.

The library is built from the repository's own sources with CMake, as shared
libraries, and its run-time files go into the package beside the extension,
which finds them through its run path $ORIGIN; the libraries find one another
the same way. A wheel therefore carries everything it needs and no
LD_LIBRARY_PATH is asked of anyone.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
# The C sources: this folder's parent, or XIMG_BMP_SOURCE_DIR for a copy of
# the package built elsewhere.
SOURCE_DIR = Path(os.environ.get("XIMG_BMP_SOURCE_DIR", HERE.parent)).resolve()


def library_version():
    text = (SOURCE_DIR / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(ximg_bmp\s+VERSION\s+([0-9.]+)", text)
    if match is None:
        sys.exit(f"{SOURCE_DIR}: no ximg_bmp CMake project here (set XIMG_BMP_SOURCE_DIR)")
    return match.group(1)


def pybind11_include():
    try:
        import pybind11
    except ImportError:  # Debian's pybind11-dev: headers in /usr/include alone
        return []
    return [pybind11.get_include()]


class CMakeBuildExt(build_ext):
    """Builds and stages the C library, then the extension against it."""

    def run(self):
        stage = Path(self.build_temp).resolve() / "ximg_bmp-prefix"
        self.build_library(stage)
        for ext in self.extensions:
            ext.include_dirs.append(str(stage / "include" / "ximg_bmp"))
            ext.library_dirs.append(str(stage / "lib"))
        super().run()
        self.copy_runtime(stage)

    def build_library(self, stage):
        build = Path(self.build_temp).resolve() / "ximg_bmp-cmake"
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=ON",
            "-DXIMG_BMP_BUILD_TESTS=OFF",
            "-DXIMG_BMP_BUILD_TOOLS=OFF",
            "-DCMAKE_INSTALL_LIBDIR=lib",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 8)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--parallel", jobs], check=True)
        for component in ("runtime", "development"):
            subprocess.run(["cmake", "--install", str(build), "--prefix", str(stage),
                            "--component", component], check=True)

    def copy_runtime(self, stage):
        # The files the loader looks for are the libraries' sonames
        # (libximg_bmp.so.1); a wheel holds no links, so each goes in once, as
        # a file of that name.
        package = Path(self.get_ext_fullpath("ximg_bmp._core")).parent
        for library in sorted((stage / "lib").glob("lib*.so.*")):
            soname = soname_of(library)
            if soname == library.name:
                shutil.copyfile(library, package / soname, follow_symlinks=True)


def soname_of(library):
    out = subprocess.run(["objdump", "-p", str(library)], check=True,
                         capture_output=True, text=True).stdout
    match = re.search(r"^\s*SONAME\s+(\S+)", out, re.MULTILINE)
    return match.group(1) if match else library.name


core = Extension(
    "ximg_bmp._core",
    sources=["src/core.cpp", "src/rows.cpp", "src/storage_pool.cpp"],
    include_dirs=pybind11_include(),
    libraries=["ximg_bmp", "ximg", "xstd", "xsys"],
    runtime_library_dirs=["$ORIGIN"],
    extra_compile_args=["-std=c++20", "-O3", "-g0", "-fvisibility=hidden"],
    language="c++",
)

setup(version=library_version(), ext_modules=[core], cmdclass={"build_ext": CMakeBuildExt})
