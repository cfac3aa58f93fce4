#!/usr/bin/env bash
# The core as a C++ library others link: installs libplanestat from a build
# tree (default build/, configured with the default preset) into a scratch
# prefix, then builds and runs examples/cpp against the installed tree twice,
# through find_package(planestat CONFIG) and through pkg-config. Both programs
# must print the same lines, ending in the identifier of the error they catch.
# Usage: bash scripts/check_install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

echo "== libplanestat into $prefix"
cmake --preset default -B "$dir" >/dev/null
cmake --build "$dir" -j 2 --target planestat >/dev/null
cmake --install "$dir" --prefix "$prefix" >/dev/null
for file in include/planestat/planestat.h include/planestat/api.h; do
  test -f "$prefix/$file" || { echo "check_install: $file not installed" >&2; exit 1; }
done
libdir=$(dirname "$(find "$prefix" -name 'libplanestat.so' | head -n 1)")

echo "== the example through CMake (find_package(planestat CONFIG))"
cmake -S examples/cpp -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$scratch/cmake/planestat_example" >"$scratch/cmake.txt"

echo "== the example through pkg-config"
# shellcheck disable=SC2046  # the flags are words
PKG_CONFIG_PATH="$libdir/pkgconfig" c++ examples/cpp/main.cpp -o "$scratch/pc_example" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs planestat)
LD_LIBRARY_PATH="$libdir" "$scratch/pc_example" >"$scratch/pkgconfig.txt"

cat "$scratch/cmake.txt"
if ! cmp -s "$scratch/cmake.txt" "$scratch/pkgconfig.txt"; then
  echo "check_install: the two builds of the example print different lines" >&2
  diff "$scratch/cmake.txt" "$scratch/pkgconfig.txt" >&2 || true
  exit 1
fi
grep -q "^vigorsheet: planestat:vigorsheet:badPixel: plane 0 (input 1) holds 300 at row 1" \
  "$scratch/cmake.txt" || { echo "check_install: the example's error is not the expected one" >&2; exit 1; }
echo "check_install: the installed library builds and runs through CMake and pkg-config"
