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
#   bash scripts/test.sh           everything (what CI runs): clang-format, the default
#                                  tree's tests, Python, clang-tidy, the sdist, a new
#                                  row of the call table in every front end, the
#                                  documentation site and its browser check, sanitizers,
#                                  fuzzing, benchmarks
#   bash scripts/test.sh --quick   for everyday work: the unit, host, Octave and Python
#                                  tests of the default tree only
#
# Each stage prints "== [k/n] what" as it starts and its time as it ends, and
# the script ends with every stage's time. The quick, informative stages come
# first; clang-tidy (the slowest check of all) runs after the tests and only
# over the sources that changed since its last clean run (scripts/lint.sh).
# The test command passes in the foreground, in the background (`nohup ... &`,
# where SIGINT is inherited as ignored) and with no terminal: the Ctrl-C tests
# run once more with SIGINT ignored, as a background job has it.
# The whole script is read before it runs (the braces), so editing it while a
# run is under way does not change that run.
{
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
jobs=$(nproc)
started_at=$SECONDS
stage_names=()
stage_seconds=()
if $quick; then stage_count=4; else stage_count=16; fi

current_stage=""
# A failed stage says which it was, after its own output (set -e ends the script).
trap 'status=$?; if ((status != 0)) && [[ -n $current_stage ]]; then
  echo "!! failed: $current_stage (exit status $status, $((SECONDS - started_at)) s in all)" >&2
fi' EXIT

# stage NAME COMMAND...: runs one stage with a line before and after it.
# (Called as a plain command, never in an && or || list: set -e then holds
# inside it.)
stage() {
  local name=$1 began=$SECONDS
  shift
  current_stage=$name
  echo "== [$((${#stage_names[@]} + 1))/$stage_count] $name"
  "$@"
  current_stage=""
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - began)))
  echo "-- $name: $((SECONDS - began)) s (all stages so far: $((SECONDS - started_at)) s)"
}

summary() {
  echo "== stage times"
  local k
  for k in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$k]}" "${stage_names[$k]}"
  done
  printf '%6d s  in all\n' $((SECONDS - started_at))
}

# build DIR PRESET: configures DIR with the configure preset PRESET of
# CMakePresets.json (which sets every option that decides which tests exist)
# and builds it.
build() {
  local dir=$1 preset=$2
  cmake --preset "$preset" -B "$dir" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# run_tests DIR: every test of DIR's tree; no tests found is an error.
run_tests() {
  (cd "$1" && ctest --output-on-failure --no-tests=error -j "$jobs")
}

# python_tests DIR: the Python package installed (offline, with Debian's build
# tools) into a fresh venv in DIR that sees Debian's packages, then its pytest
# tests, compared with the Octave functions DIR built in DIR/mex.
python_tests() {
  local dir=$1 python=${PLANESTAT_PYTHON:-/usr/bin/python3}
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

# interrupt_tests_in_background DIR: the tests that send Ctrl-C to the
# processes they start, run with SIGINT ignored, as a job started in the
# background by a non-interactive shell inherits it.
interrupt_tests_in_background() {
  local dir=$1
  (
    trap '' INT
    cd "$dir" && ctest --output-on-failure --no-tests=error -R interrupt
  )
  (
    trap '' INT
    PLANESTAT_OCTAVE_MEX="$PWD/$dir/mex" "$dir/python-venv/bin/python" -m pytest -q \
      python/tests/test_interrupt.py python/tests/test_dask_interrupt.py \
      python/tests/test_cli.py -k "stop or sigint or ctrl_c or signal"
  )
}

stage "installing what is missing (apt-get)" bash scripts/install_deps.sh
if ! $quick; then
  stage "clang-format: every tracked C++ file" bash scripts/lint.sh --format-only
fi
stage "building build/ (preset default)" build build default
stage "C++, host and Octave tests of build/" run_tests build
stage "Python tests (build/python-venv)" python_tests build
if $quick; then
  summary
  echo "== the quick tests passed (scripts/test.sh without --quick runs every test)"
  exit 0
fi
stage "the Ctrl-C tests with SIGINT ignored (a background job)" interrupt_tests_in_background build
stage "clang-tidy: the sources changed since its last clean run" bash scripts/lint.sh --tidy-only build
stage "the Python sdist, built and installed offline" sdist_test build
# A copy of the sources with one more row and line (anchortwin), called from
# Octave, Python, planestat.dask and the command line.
stage "a new row is a function in every front end" bash scripts/check_new_row.sh build/new-row
# libplanestat installed; examples/cpp built on it through CMake and pkg-config
stage "the C++ library installed and used" bash scripts/check_install.sh build
# The documentation site with warnings as errors, then its pages in headless Chromium.
stage "the documentation site" bash scripts/docs.sh --check --venv build/python-venv
# The SIMD kernels' tests run once per instruction set the CPU has, down to
# the portable scalar one, in every tree.
stage "building build-sanitize/ (ASan, UBSan)" build build-sanitize asan-ubsan
stage "every test of build-sanitize/ (ASan, UBSan)" env ASAN_OPTIONS=detect_leaks=1 \
  bash -c "cd build-sanitize && ctest --output-on-failure --no-tests=error -j $jobs"
# ThreadSanitizer: the unit tests that run the fast paths on several threads
# (ctest label `threads`, set in tests/CMakeLists.txt).
tsan_tests() {
  cmake --preset tsan -B build-tsan >/dev/null
  cmake --build build-tsan -j "$jobs" --target unit_tests
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -L '^threads$' --output-on-failure \
    --no-tests=error -j "$jobs")
}
stage "ThreadSanitizer: the threaded unit tests" tsan_tests
# every fuzz target for 20 s from its seed corpus (tests/fuzz)
stage "fuzzing: every target for 20 s" bash scripts/fuzz.sh 20
stage "benchmarks: every one still runs" bash scripts/bench.sh --smoke # speed is not judged here
summary
echo "== every test passed"
exit 0
}
