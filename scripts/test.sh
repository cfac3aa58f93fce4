#!/usr/bin/env bash
# Builds planestat and runs every test: the C++ tests of kernels and workers,
# the deliverables called through our own host, each function called from
# GNU Octave as a user calls it, and the Octave package install. Then the
# host-side tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Every option that decides which tests exist is set by the presets used here
# (CMakePresets.json), so a build tree left by anything else (scripts/demo.sh
# builds build/ without the tests) is reconfigured to the full set; ctest fails
# when it finds no tests at all.
# One step per line below; a step's failure stops the script.
#
#   bash scripts/test.sh           everything (what CI runs): lint, the default tree's
#                                  tests, Python, the sdist, the documentation site and
#                                  its browser check, sanitizers, fuzzing, benchmarks
#   bash scripts/test.sh --quick   for everyday work: the unit, host, Octave and Python
#                                  tests of the default tree only
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case "${1:-}" in
"") ;;
--quick) quick=true ;;
*)
  echo "test.sh: unknown argument $1 (use --quick or nothing)" >&2
  exit 2
  ;;
esac
bash scripts/install_deps.sh

jobs=$(nproc)

# Static checks first: clang-format and clang-tidy, 0 findings.
$quick || bash scripts/lint.sh build

# build DIR PRESET: configures DIR with the configure preset PRESET of
# CMakePresets.json (which sets every option that decides which tests exist)
# and builds it.
build() {
  local dir=$1 preset=$2
  echo "== building $dir (preset $preset)"
  cmake --preset "$preset" -B "$dir" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# run_tests DIR: every test of DIR's tree; no tests found is an error.
run_tests() {
  echo "== testing $1"
  (cd "$1" && ctest --output-on-failure --no-tests=error -j "$jobs")
}

# python_tests DIR: the Python package installed (offline, with Debian's build
# tools) into a fresh venv in DIR that sees Debian's packages, then its pytest
# tests, compared with the Octave functions DIR built in DIR/mex.
python_tests() {
  local dir=$1 python=${PLANESTAT_PYTHON:-/usr/bin/python3}
  echo "== testing the Python package in $dir/python-venv"
  rm -rf "$dir/python-venv" "$dir/python-build" # setuptools tracks no header changes
  "$python" -m venv --system-site-packages "$dir/python-venv"
  PLANESTAT_BUILD_BASE="$dir/python-build" \
    "$dir/python-venv/bin/pip" install --quiet --no-build-isolation --no-index .
  PLANESTAT_OCTAVE_MEX="$PWD/$dir/mex" "$dir/python-venv/bin/python" -m pytest -q python/tests
}

# sdist_test DIR: the source distribution is made, then built and installed
# offline into a fresh venv in DIR/sdist from the archive alone (so a file the
# build needs but the sdist leaves out fails here); one call checks the result
# and pip's License field the SPDX identifier.
sdist_test() {
  local dir=$PWD/$1/sdist python=${PLANESTAT_PYTHON:-/usr/bin/python3}
  echo "== the Python sdist, built and installed in $dir/venv"
  rm -rf "$dir"
  PLANESTAT_BUILD_BASE="$dir/build" "$python" setup.py --quiet sdist --dist-dir "$dir"
  "$python" -m venv --system-site-packages "$dir/venv"
  (cd "$dir" && PLANESTAT_BUILD_BASE="$dir/install-build" \
    venv/bin/pip install --quiet --no-build-isolation --no-index planestat-*.tar.gz)
  (cd "$dir" && venv/bin/python -c "import planestat, numpy
assert planestat.__file__.startswith('$dir/venv/'), planestat.__file__
assert planestat.ringsample([[1, 0], [0, 1], [-1, 0], [0, -1]])[46].tolist() == [0, 1]")
  # grep reads all of pip's output (no -q): an early exit would break pip's pipe
  "$dir/venv/bin/pip" show planestat | grep -x "License: BSD-3-Clause" >/dev/null
}

build build default
run_tests build
python_tests build
if $quick; then
  echo "== the quick tests passed (scripts/test.sh without --quick runs every test)"
  exit 0
fi
sdist_test build
bash scripts/check_install.sh build # libplanestat installed; examples/cpp built on it through CMake and pkg-config
# The documentation site with warnings as errors, then its pages in headless Chromium.
bash scripts/docs.sh --check --venv build/python-venv
# The SIMD kernels' tests run once per instruction set the CPU has, down to
# the portable scalar one, in every tree.
build build-sanitize asan-ubsan
ASAN_OPTIONS=detect_leaks=1 run_tests build-sanitize
# ThreadSanitizer: the unit tests that run the fast paths on several threads
# (ctest label `threads`, set in tests/CMakeLists.txt).
cmake --preset tsan -B build-tsan >/dev/null
cmake --build build-tsan -j "$jobs" --target unit_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -L '^threads$' --output-on-failure \
  --no-tests=error -j "$jobs")
bash scripts/fuzz.sh 20 # every fuzz target for 20 s from its seed corpus (tests/fuzz)

bash scripts/bench.sh --smoke # every benchmark still runs; speed is not judged here
echo "== every test passed"
