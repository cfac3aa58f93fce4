"""The command line's outputs against the file system: a full disk or a
read-only folder is one line naming the output (exit status 1) with no file
left; an existing output is replaced only with --overwrite, and a store moved
aside first so a failed rename keeps the earlier one; an output that is, holds
or lies inside an input is refused (exit status 2) with the input untouched."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

pytest.importorskip("dask.array")
zarr = pytest.importorskip("zarr")
tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")

from planestat import cli


def mount_tmpfs(folder, size, read_only=False):
    """A small tmpfs at `folder` (skips the test when mounting is not allowed)."""
    folder.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip(f"a tmpfs cannot be mounted here ({done.stderr.strip() or 'not root'})")
    if read_only:
        subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)


@pytest.fixture
def mounted(tmp_path):
    """Mounts a tmpfs on request; unmounted after the test."""
    mounts = []

    def mount(name, size, read_only=False):
        folder = tmp_path / name
        mount_tmpfs(folder, size, read_only)
        mounts.append(folder)
        return folder

    yield mount
    for folder in mounts:
        subprocess.run(["umount", "-l", str(folder)], check=False)


@pytest.fixture
def image(tmp_path):
    rng = np.random.default_rng(11)
    image = rng.integers(0, 256, (200, 180, 3), dtype=np.uint8)
    np.save(tmp_path / "image.npy", image)
    points = rng.uniform(0, 180, (6000, 2))  # flags as CSV: about 12 kB
    np.save(tmp_path / "points.npy", points)
    return tmp_path


def command(*arguments, cwd):
    return subprocess.run([sys.executable, "-m", "planestat", *map(str, arguments), "--quiet"],
                          cwd=cwd, capture_output=True, text=True, timeout=300)


OUTPUTS = [("vigorsheet", "map.npy"), ("vigorsheet", "map.zarr"), ("vigorsheet", "map.tif"),
           ("vigorsheet", "map.png"), ("moodcull", "flags.csv"), ("moodcull", "flags.npy")]


@pytest.mark.parametrize("name, output", OUTPUTS)
def test_a_full_disk_is_one_line_naming_the_output_and_leaves_nothing(image, mounted, name,
                                                                       output):
    # 8 kB: room for a header or the store's metadata, not for the result.
    disk = mounted("full", "8k")
    points = ["points.npy"] if name == "moodcull" else []
    done = command(name, "image.npy", *points, disk / output, "--threshold", "0.5",
                   "--chunks", "64", cwd=image)
    assert done.returncode == 1, done.stderr
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1, done.stderr
    assert lines[0] == (f"planestat {name}: OUTPUT {disk / output}: cannot be written "
                        "(No space left on device)")
    assert list(disk.iterdir()) == []


@pytest.mark.parametrize("output", ["map.zarr", "map.npy", "map.tif", "map.png"])
def test_a_read_only_folder_is_one_line_naming_the_output(image, mounted, capsys, output):
    folder = mounted("readonly", "1m", read_only=True)
    status = cli.main(["vigorsheet", str(image / "image.npy"), str(folder / output),
                       "--threshold", "0.5", "--quiet"])
    assert status == 1
    assert capsys.readouterr().err == (f"planestat vigorsheet: OUTPUT {folder / output}: "
                                       "cannot be written (Read-only file system)\n")
    assert list(folder.iterdir()) == []


def tree(path):
    """Every file under `path` with its bytes (a file: itself)."""
    path = pathlib.Path(path)
    if path.is_file():
        return {".": path.read_bytes()}
    return {str(p.relative_to(path)): p.read_bytes() for p in sorted(path.rglob("*"))
            if p.is_file()}


@pytest.fixture
def inputs(tmp_path):
    rng = np.random.default_rng(12)
    image = rng.integers(0, 256, (90, 80, 3), dtype=np.uint8)
    np.save(tmp_path / "image.npy", image)
    zarr.save_array(str(tmp_path / "image.zarr"), image, chunks=(40, 40, 3))
    (tmp_path / "set.zarr").mkdir()
    np.save(tmp_path / "set.zarr" / "image.npy", image)
    np.save(tmp_path / "points.npy", rng.uniform(0, 80, (20, 2)))
    os.symlink(tmp_path / "image.npy", tmp_path / "symlink.npy")
    os.link(tmp_path / "image.npy", tmp_path / "hardlink.npy")
    return tmp_path


@pytest.mark.parametrize("arguments, words", [
    (["anchorfield", "image.zarr", "image.zarr"], "is the input IMAGE"),
    (["anchorfield", "image.npy", "image.npy"], "is the input IMAGE"),
    (["anchorfield", "image.npy", "symlink.npy"], "is the input IMAGE"),
    (["anchorfield", "symlink.npy", "image.npy"], "is the input IMAGE"),
    (["anchorfield", "image.npy", "hardlink.npy"], "is (a link to) the input IMAGE"),
    (["anchorfield", "image.zarr", "image.zarr/map.zarr"], "lies inside the input IMAGE"),
    (["anchorfield", "set.zarr/image.npy", "set.zarr"], "contains the input IMAGE"),
    (["moodcull", "image.npy", "points.npy", "points.npy"], "is the input POINTS"),
], ids=["zarr", "npy", "symlink out", "symlink in", "hard link", "inside", "contains",
        "points"])
def test_an_output_that_is_an_input_is_refused_and_the_input_kept(inputs, capsys, arguments,
                                                                  words):
    before = {p.name: tree(p) for p in inputs.iterdir()}
    given = [str(inputs / a) if i else a for i, a in enumerate(arguments)]
    with pytest.raises(SystemExit) as stopped:
        cli.main(given + ["--threshold", "0.5", "--overwrite", "--quiet"])
    assert stopped.value.code == 2
    error = capsys.readouterr().err
    assert error.count("\n") == 1 and words in error and given[-1] in error
    assert {p.name: tree(p) for p in inputs.iterdir()} == before


@pytest.mark.parametrize("existing", ["store", "file", "dangling symlink"])
def test_an_existing_output_is_refused_without_overwrite(inputs, capsys, existing):
    output = inputs / ("other.zarr" if existing == "store" else "other.npy")
    if existing == "store":  # another function's map
        zarr.save_array(str(output), np.ones((90, 80)))
    elif existing == "file":
        np.save(output, np.arange(5))
    else:
        os.symlink(inputs / "nowhere.npy", output)
    before = sorted(p.name for p in inputs.iterdir())
    kept = tree(output) if existing != "dangling symlink" else None
    arguments = ["vigorfield", str(inputs / "image.npy"), str(output), "--threshold", "0.5",
                 "--quiet"]
    with pytest.raises(SystemExit) as stopped:
        cli.main(arguments)
    assert stopped.value.code == 2
    assert capsys.readouterr().err == (f"planestat vigorfield: OUTPUT {output} exists; give "
                                       "--overwrite to replace it\n")
    assert sorted(p.name for p in inputs.iterdir()) == before
    if kept is not None:
        assert tree(output) == kept
    assert cli.main(arguments + ["--overwrite"]) == 0
    stored = zarr.open(str(output), mode="r") if existing == "store" else np.load(output)
    assert stored.shape == (90, 80) and stored.dtype == np.float64
    assert sorted(p.name for p in inputs.iterdir()) == before


def test_a_store_replaced_by_overwrite_is_kept_when_the_new_one_cannot_take_its_name(
        inputs, capsys, monkeypatch):
    output = inputs / "map.zarr"
    zarr.save_array(str(output), np.full((90, 80), 7.0), chunks=(30, 30))
    kept = tree(output)
    names = sorted(p.name for p in inputs.iterdir())
    real_rename, real_replace = os.rename, os.replace

    def failing(real):
        def rename(source, target, *rest, **options):
            if ".partial-" in os.fspath(source) and os.fspath(target) == str(output):
                raise OSError(5, "Input/output error", os.fspath(source))
            return real(source, target, *rest, **options)
        return rename

    monkeypatch.setattr(os, "rename", failing(real_rename))
    monkeypatch.setattr(os, "replace", failing(real_replace))
    status = cli.main(["anchorfield", str(inputs / "image.zarr"), str(output), "--threshold",
                       "0.5", "--overwrite", "--quiet"])
    assert status == 1
    assert capsys.readouterr().err == (f"planestat anchorfield: OUTPUT {output}: cannot be "
                                       "replaced (Input/output error); the earlier one is "
                                       "kept\n")
    assert tree(output) == kept
    assert sorted(p.name for p in inputs.iterdir()) == names
    monkeypatch.undo()
    assert cli.main(["anchorfield", str(inputs / "image.zarr"), str(output), "--threshold",
                     "0.5", "--overwrite", "--quiet"]) == 0
    assert zarr.open(str(output), mode="r").shape == (90, 80)
    assert sorted(p.name for p in inputs.iterdir()) == names
