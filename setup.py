# The compiled part of the Python package: python/src/bindings.cpp and every
# source of the host-free core, in one extension module. Project data lives in
# pyproject.toml.
import glob
import os

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup



def exactness_flags():
    """The flags of exactness_flags.txt, the line every build reads."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "exactness_flags.txt")
    with open(path, encoding="utf-8") as listed:
        for line in listed:
            if line.startswith("-"):
                return line.split()
    raise RuntimeError("exactness_flags.txt states no flags")


# Results are defined bit for bit by the order of double operations: no fused
# multiply-add and no fast-math. -O3 as in the CMake Release build (with -O2
# the maps ran about 1.5 times slower); it reorders no floating-point sum.
EXACT_FLAGS = ["-O3"] + exactness_flags()

# At most two compile jobs unless PLANESTAT_BUILD_JOBS says otherwise.
ParallelCompile("PLANESTAT_BUILD_JOBS", default=2).install()

core_sources = sorted(glob.glob("core/**/*.cpp", recursive=True))


def core_uses_highway():
    for path in core_sources + sorted(glob.glob("core/**/*.h", recursive=True)):
        with open(path, encoding="utf-8") as source:
            text = source.read()
        if '#include "hwy/' in text or "#include <hwy/" in text:
            return True
    return False


extension = Pybind11Extension(
    "planestat._planestat",
    ["python/src/bindings.cpp", "python/src/config_binding.cpp"] + core_sources,
    include_dirs=["."],
    cxx_std=17,
    extra_compile_args=EXACT_FLAGS,
    libraries=["hwy"] if core_uses_highway() else [],
)

# Build products and the egg-info go to PLANESTAT_BUILD_BASE (default
# build-python/), never into the sources or the CMake tree build/.
build_base = os.environ.get("PLANESTAT_BUILD_BASE", "build-python")
os.makedirs(build_base, exist_ok=True)

setup(
    ext_modules=[extension],
    options={"build": {"build_base": build_base}, "egg_info": {"egg_base": build_base}},
)
