"""Shared fixtures: test planes, bit comparison, and Octave as the reference.

The reference results come from planestat's Octave functions (the MEX files of
a CMake build) run by octave-cli at test time. Set PLANESTAT_OCTAVE_MEX to the
build's mex folder (e.g. build/mex); without it build/mex beside the sources is
tried. The comparisons are skipped only when octave-cli is missing, or when
PLANESTAT_OCTAVE_MEX is unset and no built mex folder is found.
"""

import os
import pathlib
import shutil
import signal
import subprocess

import numpy as np
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]


def default_signals():
    """A child process's signal dispositions as a terminal's foreground job has
    them (preexec_fn of subprocess.Popen). A job started in the background by a
    non-interactive shell (`nohup ... &`) inherits SIGINT as ignored; a child
    then never gets the Ctrl-C a test sends it."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def bits(array):
    """The exact bits of a float64 array (NaN payloads and -0.0 included)."""
    return np.ascontiguousarray(np.asarray(array, dtype=np.float64)).view(np.uint64)


def assert_same_bits(actual, expected):
    actual = np.asarray(actual)
    expected = np.asarray(expected)
    assert actual.shape == expected.shape
    assert actual.dtype == np.float64
    different = np.flatnonzero(bits(actual) != bits(expected))
    assert different.size == 0, (
        f"{different.size} elements differ, first at flat index {different[0]}: "
        f"{actual.ravel()[different[0]]!r} != {expected.ravel()[different[0]]!r}"
    )


def textured_planes(rng, rows, cols):
    """Three planes with smooth, noisy and constant patches and fractional
    values, so every branch of every map's decision is taken."""
    r, c = np.mgrid[0:rows, 0:cols]
    smooth = 100 + 20 * np.sin(r / 9.0) + 20 * np.cos(c / 7.0)
    patch = (r // 24 + c // 24) % 4
    planes = []
    for k in range(3):
        noise = rng.normal(0, 10 + 25 * k, (rows, cols))
        fine = 90.0 + 10 * k + 3.0 * rng.random((rows, cols))  # deviation below 2
        plane = np.select([patch == 0, patch == 1, patch == 2], [fine, smooth + noise, 128.0],
                          rng.random((rows, cols)) * 255.0)
        planes.append(np.clip(plane, -0.5, 255.75))
    return planes


@pytest.fixture(scope="session")
def octave_mex_dir():
    octave = shutil.which("octave-cli")
    if octave is None:
        pytest.skip("octave-cli is not installed: the comparison with the Octave functions needs it")
    given = os.environ.get("PLANESTAT_OCTAVE_MEX")
    folder = pathlib.Path(given) if given else REPO / "build" / "mex"
    if not (folder / "anchorfield.mex").exists():
        if given:
            pytest.fail(f"PLANESTAT_OCTAVE_MEX={given} holds no anchorfield.mex")
        pytest.skip("no Octave build found: set PLANESTAT_OCTAVE_MEX to a CMake build's mex folder")
    return octave, folder


def _write(path, value):
    array = np.asarray(value, dtype=np.float64)
    if array.ndim < 2:
        array = array.reshape(1, -1) if array.size != 1 else array.reshape(1, 1)
    dims = np.array(array.shape, dtype=np.float64)
    with open(path, "wb") as out:
        np.array([dims.size], dtype=np.float64).tofile(out)
        dims.tofile(out)
        np.asfortranarray(array).ravel(order="F").tofile(out)


def _read(path):
    data = np.fromfile(path, dtype=np.float64)
    count = int(data[0])
    dims = tuple(int(d) for d in data[1 : 1 + count])
    return data[1 + count :].reshape(dims, order="F")


_OCTAVE_IO = r"""
function x = planestat_read(path)
  fid = fopen(path, 'r'); count = fread(fid, 1, 'double');
  dims = fread(fid, count, 'double')'; x = reshape(fread(fid, prod(dims), 'double'), dims);
  fclose(fid);
end
function planestat_write(path, x)
  fid = fopen(path, 'w'); fwrite(fid, [ndims(x) size(x)], 'double'); fwrite(fid, x, 'double');
  fclose(fid);
end
"""


def run_octave(octave_mex_dir, calls, workdir):
    """Runs each (name, octave_arguments) in one octave-cli session and
    returns, per call, its result array or ('error', identifier, message)."""
    octave, mex_dir = octave_mex_dir
    workdir = pathlib.Path(workdir)
    lines = ["1;", _OCTAVE_IO, f"addpath('{mex_dir}');"]
    for k, (name, arguments) in enumerate(calls):
        names = []
        for j, value in enumerate(arguments):
            if isinstance(value, str) and value == "[]":
                names.append("[]")
                continue
            path = workdir / f"c{k}_a{j}.bin"
            _write(path, value)
            names.append(f"planestat_read('{path}')")
        out = workdir / f"c{k}_out.bin"
        err = workdir / f"c{k}_err.txt"
        lines.append(
            f"try, r = {name}({', '.join(names)}); planestat_write('{out}', r); "
            f"catch e, f = fopen('{err}', 'w'); fprintf(f, '%s\\n%s', e.identifier, e.message); "
            f"fclose(f); end"
        )
    script = workdir / "calls.m"
    script.write_text("\n".join(lines) + "\n")
    done = subprocess.run(
        [octave, "--no-gui", "--norc", "--quiet", "--no-window-system", str(script)],
        capture_output=True, text=True, timeout=600,
    )
    results = []
    for k in range(len(calls)):
        out = workdir / f"c{k}_out.bin"
        err = workdir / f"c{k}_err.txt"
        if out.exists():
            results.append(_read(out))
        elif err.exists():
            identifier, message = err.read_text().split("\n", 1)
            results.append(("error", identifier, message))
        else:
            raise AssertionError(f"Octave wrote nothing for call {k}:\n{done.stdout}\n{done.stderr}")
    return results
