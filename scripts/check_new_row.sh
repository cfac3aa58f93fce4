#!/usr/bin/env bash
# A new function is one row of the call table plus one line of functions.txt:
# this check copies the source tree, makes exactly those two edits (a row
# "anchortwin" that reuses anchorfield's worker and window), builds the Octave
# functions and the Python package from the copy, and calls anchortwin from
# Octave, Python, planestat.dask and the command line, each time against
# anchorfield, bit for bit, plus its own count message. Any front end that still
# lists or compares function names fails here.
#
#   bash scripts/check_new_row.sh [WORK_DIR]   (default: build/new-row; about 6 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(realpath -m "${1:-build/new-row}")
python=${PLANESTAT_PYTHON:-/usr/bin/python3}
rm -rf "$work"
mkdir -p "$work/src"

echo "-- copying the tracked sources to $work/src"
git ls-files -z --cached --others --exclude-standard | grep -zv '^build' |
  xargs -0 cp --parents -t "$work/src"

echo "-- the two edits: one row, one line"
"$python" - "$work/src" <<'EOF'
import pathlib, sys
src = pathlib.Path(sys.argv[1])
table = src / "core" / "calls.cpp"
text = table.read_text()
anchor = "      map_row<build_vigor_map, kVigorFieldShape>("
assert text.count(anchor) == 1, "the table's vigorfield row moved: update this check"
row = ('      map_row<build_anchor_map, kAnchorFieldShape>(\n'
       '          "anchortwin", true, "func: anchortwin() requires 7 input arguments.",\n'
       '          "func: anchortwin() requires 1 output argument."),\n')
table.write_text(text.replace(anchor, row + anchor))
listed = src / "functions.txt"
listed.write_text(listed.read_text() + "anchortwin\n")
EOF

echo "-- building the Octave functions"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DPLANESTAT_TESTS=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target anchortwin_octave anchorfield_octave >/dev/null

echo "-- building the Python package"
"$python" -m venv --system-site-packages "$work/venv"
(cd "$work/src" && PLANESTAT_BUILD_BASE="$work/python-build" \
  "$work/venv/bin/pip" install --quiet --no-build-isolation --no-index .)

echo "-- Octave"
octave --no-gui --norc --quiet --eval "
  addpath('$work/build/mex');
  rand('seed', 3); P = floor(256 * rand(40, 50, 3));
  P(:, 1:25, 3) = 100 + (rand(40, 25) > 0.5);  % steady windows on the left: value 1
  twin = anchortwin(P(:,:,1), P(:,:,2), P(:,:,3), 40, 50, [0.2 0.3 0.5], 0.6);
  assert(isequal(twin, anchorfield(P(:,:,1), P(:,:,2), P(:,:,3), 40, 50, [0.2 0.3 0.5], 0.6)));
  assert(any(twin(:) == -1) && any(twin(:) == 1));
  try
    anchortwin(1, 2);
    error('anchortwin took 2 inputs');
  catch err
    assert(strcmp(err.message, 'anchortwin: func: anchortwin() requires 7 input arguments.'), err.message);
  end
  disp('   anchortwin in Octave: anchorfield''s bits, its own count message')"

echo "-- Python, planestat.dask and the command line"
(cd "$work" && venv/bin/python - <<'EOF'
import subprocess, sys
import numpy as np
import planestat, planestat.dask
rng = np.random.default_rng(3)
image = rng.integers(0, 256, (300, 280, 3)).astype(np.uint8)
weights, threshold = [0.2, 0.3, 0.5], 0.6
expected = planestat.anchorfield(image, weights, threshold)
assert np.array_equal(planestat.anchortwin(image, weights, threshold), expected)
assert "anchortwin" in planestat.__all__ and "11-by-11" in planestat.anchortwin.__doc__
try:
    planestat.anchortwin(image, weights)
    raise AssertionError("anchortwin took 2 arguments")
except TypeError as error:
    assert error.identifier == "planestat:anchortwin:nargin", error.identifier
lazy = planestat.dask.anchortwin(image, weights, threshold, chunks=(128, 128), min_chunk=0)
assert np.array_equal(lazy.compute(), expected)
np.save("image.npy", image)
subprocess.run([sys.executable, "-m", "planestat", "anchortwin", "image.npy", "twin.npy",
                "--weights", *map(str, weights), "--threshold", str(threshold),
                "--chunks", "128", "--quiet"], check=True)
assert np.array_equal(np.load("twin.npy"), expected)
print("   anchortwin in Python, planestat.dask and the command line: anchorfield's bits")
EOF
)
echo "== a new row is a function in every front end"
