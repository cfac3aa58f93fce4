"""Scripts that start a LocalCluster, run as a user runs them: the Dask
example of the README and of docs/large_images.rst finishes (its worker
processes re-import the file, which the `if __name__ == "__main__":` guard
keeps from starting clusters of their own) and prints its own output only,
and a 2048 x 2048 form of demo/giant_zarr.py, with a memory limit per
worker, writes maps to zarr that equal one whole-image call."""

import importlib.util
import re
import textwrap
import subprocess
import sys

import numpy as np
import pytest

pytest.importorskip("distributed")
zarr = pytest.importorskip("zarr")

import planestat
from conftest import REPO, assert_same_bits


def run_script(path, *arguments, cwd):
    done = subprocess.run([sys.executable, str(path), *arguments], cwd=cwd, capture_output=True,
                          text=True, timeout=240)
    assert done.returncode == 0, done.stderr[-3000:]
    return done


def python_blocks(name):
    """The Python examples of a Markdown or reStructuredText file."""
    text = (REPO / name).read_text()
    if name.endswith(".md"):
        return re.findall(r"```python\n(.*?)```", text, re.S)
    blocks = re.findall(r"\.\. code-block:: python\n\n((?:(?: {3}.*)?\n)+)", text)
    return [textwrap.dedent(block) for block in blocks]


@pytest.mark.parametrize("name", ["README.md", "docs/large_images.rst"])
def test_dask_example_runs_as_a_script_and_prints_its_own_output(name, tmp_path):
    blocks = [b for b in python_blocks(name) if "LocalCluster" in b]
    assert len(blocks) == 1, f"{name} has one Python example that starts a cluster"
    script = tmp_path / "example.py"
    script.write_text(blocks[0])
    done = run_script(script, cwd=tmp_path)
    assert "(2048, 2048) [" in done.stdout
    # Distributed's workers log loading their preload at level INFO: not the example's output.
    assert not re.findall(r"^.*distributed\.\S+ - INFO - .*$", done.stderr, re.M), done.stderr


def giant_demo_module():
    """demo/giant_zarr.py as a module (its main() is under the guard)."""
    spec = importlib.util.spec_from_file_location("giant_zarr", REPO / "demo" / "giant_zarr.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_giant_demo_small_form_matches_a_whole_call(tmp_path):
    store = tmp_path / "store"
    out = run_script(REPO / "demo" / "giant_zarr.py", "--size", "2048", "--memory-limit", "1GB",
                     "--store", str(store), "--picture", str(tmp_path / "giant.png"), "--keep",
                     cwd=tmp_path).stdout
    peaks = re.search(r"peak memory of each worker: (.*)", out).group(1)
    assert len(re.findall(r"\d+ MiB", peaks)) == 2
    assert (tmp_path / "giant.png").stat().st_size > 0
    # --keep: each store stays, and the last line says where and how large.
    kept = out.strip().splitlines()[-1]
    assert kept.startswith("kept: ") and kept.endswith(" in all"), out
    for name in ("image.zarr", "anchorfield.zarr", "vigorsheet.zarr"):
        assert re.search(rf"{re.escape(str(store / name))} \(\d+\.\d MiB\)", kept), kept
    image = zarr.open(str(store / "image.zarr"), mode="r")[...]
    # The photo, 512 x 512 here (not scaled), tiled, with a little noise.
    photo, _ = giant_demo_module().load_photo()
    tiled = np.tile(photo, (2048 // photo.shape[0], 2048 // photo.shape[1], 1))
    difference = np.abs(image.astype(int) - tiled)
    assert difference.mean() < 2 and difference.max() <= 10
    planes = [np.ascontiguousarray(image[:, :, k]) for k in range(3)]
    weights = [1 / 3, 1 / 3, 1 / 3]
    anchor = zarr.open(str(store / "anchorfield.zarr"), mode="r")
    assert anchor.dtype == np.int8
    assert_same_bits(anchor[...] / 2.0, planestat.anchorfield(*planes, weights, 0.3))
    assert_same_bits(zarr.open(str(store / "vigorsheet.zarr"), mode="r")[...],
                     planestat.vigorsheet(*planes, weights, 0.3))


@pytest.mark.parametrize("folder_was_there", [False, True])
def test_giant_demo_removes_its_stores_and_says_so(folder_was_there, tmp_path):
    store = tmp_path / "store"
    if folder_was_there:
        store.mkdir()
        (store / "notes.txt").write_text("the user's own file")
    out = run_script(REPO / "demo" / "giant_zarr.py", "--size", "512", "--chunk", "256",
                     "--store", str(store), "--picture", str(tmp_path / "giant.png"),
                     cwd=tmp_path).stdout
    removed = out.strip().splitlines()[-1]
    assert removed.startswith("removed: ") and removed.endswith("(--keep keeps them)"), out
    for name in ("image.zarr", "anchorfield.zarr", "vigorsheet.zarr"):
        assert re.search(rf"{re.escape(str(store / name))} \(\d+\.\d MiB\)", removed), removed
    # Only what the demo made is gone: a folder it found stays, with the user's file.
    if folder_was_there:
        assert sorted(p.name for p in store.iterdir()) == ["notes.txt"]
    else:
        assert not store.exists()
    assert (tmp_path / "giant.png").stat().st_size > 0
