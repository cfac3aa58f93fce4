"""The command line `planestat` (python -m planestat): every output format
read back equals the library's whole call, from every kind of image; bad
files, options and stores give exit status 1 or 2 with a clear message and
leave nothing behind; a run stopped by Ctrl-C leaves no output that looks
complete."""

import os
import pathlib
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

pytest.importorskip("dask.array")
zarr = pytest.importorskip("zarr")
tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")

import planestat
from conftest import assert_same_bits, textured_planes
from planestat import cli

WEIGHTS = [0.3, 0.3, 0.4]


@pytest.fixture(scope="module")
def planes():
    return [np.floor(np.clip(p, 0, 255)).astype(np.uint8)
            for p in textured_planes(np.random.default_rng(5), 150, 130)]


@pytest.fixture
def files(tmp_path, planes):
    """The image in every form the command reads, and points in both."""
    image = np.stack(planes, axis=2)
    Image.fromarray(image).save(tmp_path / "image.png")
    np.save(tmp_path / "image.npy", image)
    np.save(tmp_path / "planes.npy", np.stack(planes, axis=0))
    tifffile.imwrite(tmp_path / "image.tif", image, tile=(64, 64), photometric="rgb")
    zarr.save_array(str(tmp_path / "image.zarr"), image, chunks=(64, 64, 3))
    zarr.save_array(str(tmp_path / "planes.zarr"), np.stack(planes, axis=0), chunks=(3, 50, 50))
    rng = np.random.default_rng(6)
    points = np.concatenate((rng.uniform(-5, 155, (400, 2)), [[64.0, 64.0], [20.0, 20.0]]))
    np.save(tmp_path / "points.npy", points)
    with open(tmp_path / "points.csv", "w") as out:
        out.write("x,y\n")
        np.savetxt(out, points, delimiter=",", fmt="%.17g")
    return tmp_path, points


def run(tmp_path, *arguments):
    return cli.main([str(a) if isinstance(a, pathlib.Path) else a for a in arguments]
                    + ["--quiet"])


def read_back(path):
    suffix = path.suffix
    if suffix == ".zarr":
        return zarr.open(str(path), mode="r")[...]
    if suffix == ".npy":
        return np.load(path)
    if suffix == ".csv":
        return np.loadtxt(path, ndmin=1)
    return tifffile.imread(path)


IMAGES = ["image.png", "image.npy", "planes.npy", "image.tif", "image.zarr", "planes.zarr"]


@pytest.mark.parametrize("image", IMAGES)
@pytest.mark.parametrize("name, output, options, scale", [
    ("anchorfield", "map.zarr", ["--out-dtype", "int8"], 0.5),
    ("vigorfield", "map.npy", ["--out-dtype", "float32"], 1.0),
    ("vigorsheet", "map.tif", [], 1.0),
])
def test_maps_read_back_equal_the_whole_call(files, planes, image, name, output, options,
                                             scale):
    folder, _ = files
    status = run(folder, name, folder / image, folder / output, "--weights", *map(str, WEIGHTS),
                 "--threshold", "0.9", "--chunks", "48", *options)
    assert status == 0
    stored = read_back(folder / output)
    assert_same_bits(stored.astype(np.float64) * scale,
                     getattr(planestat, name)(*planes, WEIGHTS, 0.9))
    assert sorted(p.name for p in folder.iterdir() if ".partial" in p.name) == []


@pytest.mark.parametrize("points_file", ["points.npy", "points.csv"])
@pytest.mark.parametrize("output", ["flags.csv", "flags.npy", "flags.zarr"])
def test_flags_read_back_equal_the_whole_call(files, planes, points_file, output):
    folder, points = files
    assert run(folder, "moodcull", folder / "image.zarr", folder / points_file, folder / output,
               "--weights", *map(str, WEIGHTS), "--threshold", "0.9", "--chunks", "50") == 0
    assert_same_bits(read_back(folder / output), planestat.moodcull(points, *planes, WEIGHTS, 0.9))
    assert run(folder, "stillcull", folder / "image.png", folder / points_file, folder / output,
               "--threshold", "0.3", "--threads", "2", "--overwrite") == 0
    assert_same_bits(read_back(folder / output),
                     planestat.stillcull(points, None, None, planes[2], 0.3))


def test_picture_of_a_map_and_an_output_replaced(files):
    folder, _ = files
    for name in ("anchorfield", "vigorsheet"):
        assert run(folder, name, folder / "image.npy", folder / "map.png", "--threshold",
                   "0.9", "--overwrite") == 0
        with Image.open(folder / "map.png") as picture:
            assert picture.format == "PNG" and min(picture.size) > 200


def test_processes_scheduler_gives_the_same_map(files, planes):
    folder, _ = files
    assert run(folder, "vigorfield", folder / "image.tif", folder / "map.npy", "--threshold",
               "0.9", "--chunks", "64", "--scheduler", "processes", "--threads", "2") == 0
    assert_same_bits(np.load(folder / "map.npy"),
                     planestat.vigorfield(*planes, [1 / 3] * 3, 0.9))


@pytest.mark.parametrize("arguments, status, message", [
    (["anchorfield", "{d}/missing.zarr", "{d}/out.zarr", "--threshold", "1"], 1,
     "IMAGE {d}/missing.zarr: no such file or zarr store"),
    (["anchorfield", "{d}/points.csv", "{d}/out.zarr", "--threshold", "1"], 1,
     "IMAGE {d}/points.csv: not a PNG, JPEG, TIFF, .npy file or zarr store"),
    (["vigorfield", "{d}/broken.png", "{d}/out.zarr", "--threshold", "1"], 1,
     "IMAGE {d}/broken.png: cannot be read (UnidentifiedImageError"),
    (["vigorfield", "{d}/points.npy", "{d}/out.zarr", "--threshold", "1"], 1,
     "an image of shape (402, 2), not M x N x 3 or 3 x M x N"),
    (["moodcull", "{d}/image.png", "{d}/missing.csv", "{d}/f.csv", "--threshold", "1"], 1,
     "POINTS {d}/missing.csv: no such file"),
    (["stillcull", "{d}/image.png", "{d}/image.npy", "{d}/f.csv", "--threshold", "1"], 1,
     "input 1 (points)"),
    (["anchorfield", "{d}/nan.npy", "{d}/out.zarr", "--threshold", "1", "--chunks", "40"], 1,
     "holds NaN"),
    (["anchorfield", "{d}/image.png", "{d}/no/out.zarr", "--threshold", "1"], 1,
     "OUTPUT {d}/no/out.zarr: no folder {d}/no"),
    (["anchorfield", "{d}/image.png", "{d}/out.bmp", "--threshold", "1"], 2,
     "OUTPUT {d}/out.bmp: anchorfield writes .zarr, .tif, .tiff, .npy, .png"),
    (["moodcull", "{d}/image.png", "{d}/points.csv", "{d}/f.png", "--threshold", "1"], 2,
     "moodcull writes .zarr, .npy, .csv"),
    (["anchorfield", "{d}/image.png", "{d}/out.zarr"], 2,
     "the following arguments are required: --threshold"),
    (["anchorfield", "{d}/image.png", "{d}/out.zarr", "--threshold", "1", "--chunks", "0"], 2,
     "argument --chunks: must be a positive integer, not 0"),
    (["vigorsheet", "{d}/image.png", "{d}/out.zarr", "--threshold", "1", "--weights", "1"], 2,
     "argument --weights: expected 3 arguments"),
    (["vigorsheet", "{d}/image.png", "{d}/out.zarr", "--threshold", "1", "--scheduler", "x"],
     2, "--scheduler x: 'threads', 'processes' or an address such as tcp://host:8786"),
    (["rimvane", "{d}/image.png", "{d}/out.zarr"], 2, "invalid choice: 'rimvane'"),
], ids=["missing store", "not an image", "broken png", "not 3 channels", "missing points",
        "bad points", "bad pixel", "no folder", "map format", "flag format", "no threshold",
        "chunks", "weights", "scheduler", "function"])
def test_bad_files_and_options(files, capsys, arguments, status, message):
    folder, _ = files
    (folder / "broken.png").write_bytes(b"not a picture")
    nan = np.stack(textured_planes(np.random.default_rng(1), 100, 90), axis=2)
    nan[70, 50, 1] = np.nan
    np.save(folder / "nan.npy", nan)
    before = sorted(folder.iterdir())
    arguments = [a.format(d=folder) for a in arguments] + ["--quiet"]
    if status == 2:
        with pytest.raises(SystemExit) as stopped:
            cli.main(arguments)
        got = stopped.value.code
    else:
        got = cli.main(arguments)
    assert got == status
    error = capsys.readouterr().err
    assert message.format(d=folder) in error
    assert sorted(folder.iterdir()) == before  # nothing written, nothing half-written


def test_python_m_and_help_list_every_option_with_its_default():
    done = subprocess.run([sys.executable, "-m", "planestat", "moodcull", "--help"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0
    words = " ".join(done.stdout.split())
    for text in ("--weights", "1/3 1/3 1/3", "--threshold", "--threads", "--chunks",
                 "(default: 1024)", "--scheduler", "(default: threads)", "--quiet", "POINTS"):
        assert text in words
    assert "--out-dtype" in subprocess.run(
        [sys.executable, "-m", "planestat", "anchorfield", "--help"], capture_output=True,
        text=True, timeout=60).stdout
    script = pathlib.Path(sys.executable).parent / "planestat"
    if script.exists():  # the console script of an installed package
        assert subprocess.run([str(script), "--help"], capture_output=True,
                              timeout=60).returncode == 0


def default_signals():
    """In the child: the default SIGINT, which a test run in the background
    would otherwise pass on as ignored."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def test_a_stopped_run_leaves_no_complete_looking_output(tmp_path):
    image = np.random.default_rng(3).integers(0, 256, (1536, 1536, 3), dtype=np.uint8)
    np.save(tmp_path / "big.npy", image)
    process = subprocess.Popen(
        [sys.executable, "-m", "planestat", "vigorsheet", "big.npy", "sheet.zarr", "--threshold",
         "0.5", "--chunks", "128", "--threads", "1"], cwd=tmp_path, stderr=subprocess.PIPE,
        text=True, start_new_session=True, preexec_fn=default_signals)
    try:
        deadline = time.monotonic() + 60
        while not any(".partial" in p.name for p in tmp_path.iterdir()):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        time.sleep(0.5)  # some chunks written under the temporary name
        os.killpg(process.pid, signal.SIGINT)
        status = process.wait(timeout=60)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    assert status == 130
    assert "stopped; no output written" in process.stderr.read()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.npy"]
