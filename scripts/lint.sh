#!/usr/bin/env bash
# Static checks of the C++ sources, run first by scripts/test.sh; both must
# report nothing:
#  - clang-format --dry-run -Werror (the repository's .clang-format) over every
#    tracked C++ file;
#  - clang-tidy with the checked-in .clang-tidy over every source file that the
#    build compiles, read from the compile_commands.json of a build tree
#    configured with the default preset (CMakePresets.json), and over the
#    Python module's sources (python/src, built by setup.py, not CMake) with
#    pybind11's and Python's include paths.
# Usage: bash scripts/lint.sh [BUILD_DIR]   (default build; only configured here)
# Environment: PLANESTAT_LINT_JOBS (clang-tidy processes at a time, default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
jobs=${PLANESTAT_LINT_JOBS:-2}
clang_format=$(command -v clang-format-14 || command -v clang-format)
clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy)

echo "== clang-format: every tracked C++ file"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run -Werror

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
printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "$jobs" "$clang_tidy" -p "$dir" --quiet 2>/dev/null
echo "== clang-tidy: the Python module's sources (python/src)"
mapfile -t python_sources < <(git ls-files -- 'python/src/*.cpp')
read -ra python_includes < <(/usr/bin/python3 -m pybind11 --includes)
printf '%s\0' "${python_sources[@]}" |
  xargs -0 -I{} -P "$jobs" "$clang_tidy" --quiet {} -- -std=c++17 -I. "${python_includes[@]}" \
    2>/dev/null
echo "== lint: clean (${#sources[@]} + ${#python_sources[@]} sources)"
