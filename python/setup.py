"""The Python package tolvane, built with the project's CMake build.

    pip install --no-build-isolation ./python     # from the checkout's top

configures a build of the native module in build-python/cmake at the top (or builds in
the CMake build folder that TOLVANE_BUILD_DIR names, reusing its objects)
and installs tolvane/__init__.py with it. The module is built for the
system Python (/usr/bin/python3) and its virtual environments.
"""

import os
import re
import shutil
import subprocess

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
# The checkout: the CMake project this folder belongs to.
ROOT = os.path.dirname(HERE)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(tolvane VERSION ([0-9.]+)", f.read()).group(1)


class CMakeModule(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("TOLVANE_BUILD_DIR") or os.path.join(
            ROOT, "build-python", "cmake")
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            subprocess.check_call([
                "cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                "-DTOLVANE_TESTS=OFF", "-DTOLVANE_BENCH=OFF", "-DTOLVANE_PYTHON=ON"])
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "_tolvane", "-j",
                               str(os.cpu_count() or 1)])
        folder = os.path.join(build_dir, "python", "tolvane")
        built = [f for f in os.listdir(folder) if f.startswith("_tolvane") and f.endswith(".so")]
        if not built:
            raise RuntimeError("the CMake build made no module in " + folder +
                               " (it needs pybind11-dev and python3-dev)")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(folder, built[0]), target)


setup(
    name="tolvane",
    version=project_version(),
    description="MPE (most probable explanation) of Bayesian and Markov networks",
    package_dir={"": "."},
    packages=["tolvane"],
    ext_modules=[CMakeModule("tolvane._tolvane")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy"],
    options={"build": {"build_base": os.path.join(ROOT, "build-python")}},
    zip_safe=False,
)
