#!/usr/bin/env bash
# Static checks of the C++ sources, run by scripts/test.sh; both must report
# nothing:
#  - clang-format --dry-run -Werror (the repository's .clang-format) over every
#    tracked C++ file;
#  - clang-tidy with the checked-in .clang-tidy over every source file that the
#    build compiles, read from the compile_commands.json of a build tree
#    configured with the default preset (CMakePresets.json), and over the
#    Python module's sources (python/src, built by setup.py, not CMake) with
#    pybind11's and Python's include paths.
# clang-tidy takes minutes a file on a loaded machine, so a source it passed is
# remembered (BUILD_DIR/lint-cache) under a hash of everything its verdict
# depends on: the compile command, the contents of every file the source
# includes (from the compiler's -M list), .clang-tidy and clang-tidy's version.
# Only sources whose hash is new are checked again; one line a source.
# Usage: bash scripts/lint.sh [--format-only | --tidy-only] [BUILD_DIR]
#        (default build; only configured here)
# Environment: PLANESTAT_LINT_JOBS (clang-tidy processes at a time, default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

format=true
tidy=true
case "${1:-}" in
--format-only) tidy=false && shift ;;
--tidy-only) format=false && shift ;;
-*)
  echo "lint.sh: unknown option $1 (use --format-only, --tidy-only or nothing)" >&2
  exit 2
  ;;
esac
dir=${1:-build}
jobs=${PLANESTAT_LINT_JOBS:-2}
clang_format=$(command -v clang-format-14 || command -v clang-format)
clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy)

if $format; then
  echo "== clang-format: every tracked C++ file"
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run -Werror
fi
$tidy || exit 0

echo "== clang-tidy: the sources of $dir/compile_commands.json"
cmake --preset default -B "$dir" >/dev/null
# Each source once (the per-function entry points are compiled several times),
# only the repository's own.
mapfile -t sources < <(python3 -c '
import json, os, sys
root = os.getcwd() + "/"
files = {e["file"] for e in json.load(open(sys.argv[1] + "/compile_commands.json"))}
print("\n".join(sorted(f for f in files if f.startswith(root) and "/build" not in f[len(root):])))
' "$dir")
if ((${#sources[@]} == 0)); then
  echo "lint.sh: no sources in $dir/compile_commands.json" >&2
  exit 1
fi
mapfile -t python_sources < <(git ls-files -- 'python/src/*.cpp')
read -ra python_includes < <(/usr/bin/python3 -m pybind11 --includes)
/usr/bin/python3 scripts/lint_tidy.py --build "$dir" --clang-tidy "$clang_tidy" --jobs "$jobs" \
  --sources "${sources[@]}" --python-sources "${python_sources[@]}" \
  --python-flags -std=c++17 -I. "${python_includes[@]}"
echo "== lint: clean (${#sources[@]} + ${#python_sources[@]} sources)"
