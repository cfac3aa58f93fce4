#!/usr/bin/env bash
# The core as a C++ library others link: installs libplanestat from a build
# tree (default build/, configured with the default preset) into a scratch
# prefix, then builds and runs examples/cpp against the installed tree twice,
# through find_package(planestat CONFIG) and through pkg-config, with the
# commands docs/cpp.rst shows (which includes these very files). Each program
# runs without LD_LIBRARY_PATH (CMake's build rpath, and the -Wl,-rpath the
# page gives) and must print examples/cpp/expected_output.txt exactly.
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
for file in include/planestat/api.h include/planestat/api_types.h; do
  test -f "$prefix/$file" || { echo "check_install: $file not installed" >&2; exit 1; }
done
fail() {
  echo "check_install: $*" >&2
  exit 1
}

echo "== the installed surface: the API alone"
# The headers: no internals (the table of calls, the workers), and usable from
# code built with any flags, -ffast-math included.
installed=$(ls "$prefix/include/planestat")
[ "$installed" = "$(printf 'api.h\napi_types.h')" ] ||
  fail "include/planestat holds $(echo "$installed" | tr '\n' ' '), not api.h and api_types.h alone"
if grep -l "CallDescription\|call_table\|MapShape\|planestat.h" "$prefix"/include/planestat/*; then
  fail "an installed header declares the core's internals"
fi
echo '#include <planestat/api.h>' |
  c++ -std=c++17 -ffast-math -fsyntax-only -x c++ -I"$prefix/include" - ||
  fail "<planestat/api.h> does not compile with -ffast-math"
# The library: the C++ functions, their error and the default thread count.
library=$(find "$prefix" -name 'libplanestat.so' | head -n 1)
exported=$(nm -DC --defined-only "$library" | grep -c ' planestat::' || true)
[ "$exported" -le 60 ] || fail "libplanestat exports $exported planestat symbols (60 at most)"
echo "   $exported planestat symbols exported"
# lib/pkgconfig, or lib/<multiarch>/pkgconfig where the tree was configured for /usr
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name planestat.pc | head -n 1)")
export PKG_CONFIG_PATH
pkg-config --exists planestat || { echo "check_install: pkg-config finds no planestat.pc" >&2; exit 1; }
case " $(pkg-config --cflags planestat) " in
*" -std="*) fail "planestat.pc imposes a language standard: $(pkg-config --cflags planestat)" ;;
esac

echo "== the example through CMake (find_package(planestat CONFIG))"
cmake -S examples/cpp -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" >/dev/null
"$scratch/cmake/planestat_example" >"$scratch/cmake.txt"

echo "== the example through pkg-config, with the library's directory as its rpath"
# shellcheck disable=SC2046  # the flags are words
c++ examples/cpp/main.cpp -o "$scratch/pc_example" $(pkg-config --cflags --libs planestat) \
  -Wl,-rpath,"$(pkg-config --variable=libdir planestat)"
"$scratch/pc_example" >"$scratch/pkgconfig.txt"

cat "$scratch/cmake.txt"
for build in cmake pkgconfig; do
  if ! cmp -s examples/cpp/expected_output.txt "$scratch/$build.txt"; then
    echo "check_install: the $build build of the example prints other lines than" \
      "examples/cpp/expected_output.txt" >&2
    diff examples/cpp/expected_output.txt "$scratch/$build.txt" >&2 || true
    exit 1
  fi
done
echo "check_install: the installed library builds and runs through CMake and pkg-config"
