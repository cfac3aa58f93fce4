"""The command line's inputs: a 16-bit PNG read at its own depth (values
above 255 refused as from a TIFF), CSV points checked line by line (a header
only when it holds no number), negative and non-finite option values taken as
values; the picture's title and the help's words on images."""

import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

pytest.importorskip("dask.array")
tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")

import planestat
from conftest import assert_same_bits
from planestat import cli


def png_16_bit(path, samples):
    """A 16-bit PNG (grey: M x N, RGB: M x N x 3, RGBA: M x N x 4) written
    by hand, as Pillow writes no 16-bit colour. Rows filtered in turn by None,
    Sub and Up, so that a reader unfiltering with the wrong pixel size fails."""
    samples = np.asarray(samples, dtype=">u2")
    rows, cols = samples.shape[:2]
    colour = 0 if samples.ndim == 2 else {3: 2, 4: 6}[samples.shape[2]]
    raw = samples.reshape(rows, -1).view(np.uint8).reshape(rows, -1).astype(np.int64)
    step = raw.shape[1] // cols  # bytes a pixel
    lines = []
    for row in range(rows):
        kind = row % 3
        if kind == 1:
            line = raw[row] - np.concatenate((np.zeros(step, np.int64), raw[row, :-step]))
        elif kind == 2 and row:
            line = raw[row] - raw[row - 1]
        else:
            kind, line = 0, raw[row]
        lines.append(bytes([kind]) + (line % 256).astype(np.uint8).tobytes())

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    path.write_bytes(b"\x89PNG\r\n\x1a\n"
                     + chunk(b"IHDR", struct.pack(">IIBBBBB", cols, rows, 16, colour, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(b"".join(lines)))
                     + chunk(b"IEND", b""))


@pytest.fixture
def pictures(tmp_path):
    rng = np.random.default_rng(21)
    colour = rng.integers(0, 256, (70, 60, 3), dtype=np.uint8)
    grey = rng.integers(0, 256, (70, 60), dtype=np.uint8)
    Image.fromarray(colour).save(tmp_path / "rgb8.png")
    Image.fromarray(grey).save(tmp_path / "grey8.png")
    png_16_bit(tmp_path / "rgb16.png", colour)
    png_16_bit(tmp_path / "rgba16.png", np.dstack((colour, np.full((70, 60), 65535))))
    Image.fromarray(grey.astype(np.uint16)).save(tmp_path / "grey16.png")
    high = colour.astype(np.uint16)
    high[30, 20, 1] = 300
    png_16_bit(tmp_path / "rgb16-high.png", high)
    tifffile.imwrite(tmp_path / "rgb16-high.tif", high, photometric="rgb")
    grey_high = grey.astype(np.uint16)
    grey_high[30, 20] = 40000
    Image.fromarray(grey_high).save(tmp_path / "grey16-high.png")
    tifffile.imwrite(tmp_path / "grey16-high.tif", np.dstack([grey_high] * 3),
                     photometric="rgb")
    return tmp_path


def run(*arguments):
    return cli.main([str(a) for a in arguments] + ["--quiet", "--chunks", "32"])


@pytest.mark.parametrize("sixteen, eight", [("rgb16.png", "rgb8.png"),
                                            ("rgba16.png", "rgb8.png"),
                                            ("grey16.png", "grey8.png")])
def test_a_16_bit_png_of_8_bit_values_gives_the_8_bit_files_map(pictures, sixteen, eight):
    assert Image.open(pictures / sixteen).mode in ("RGB", "RGBA", "I", "I;16")
    for name, out in ((sixteen, "16.npy"), (eight, "8.npy")):
        assert run("vigorsheet", pictures / name, pictures / out, "--threshold", "0.7") == 0
    assert_same_bits(np.load(pictures / "16.npy"), np.load(pictures / "8.npy"))
    planes = np.asarray(Image.open(pictures / eight).convert("RGB")).astype(np.float64)
    assert_same_bits(np.load(pictures / "8.npy"),
                     planestat.vigorsheet(*np.moveaxis(planes, 2, 0), [1 / 3] * 3, 0.7))


@pytest.mark.parametrize("stem", ["rgb16-high", "grey16-high"])
def test_a_16_bit_png_above_255_is_refused_as_the_tiff_is(pictures, capsys, stem):
    errors = []
    for suffix in (".png", ".tif"):
        assert run("anchorfield", pictures / (stem + suffix), pictures / "out.zarr",
                   "--threshold", "0.5") == 1
        errors.append(capsys.readouterr().err)
    assert errors[0] == errors[1]
    assert "holds 300 at [30, 20, 1]" in errors[0] or "holds 40000 at [30, 20, 0]" in errors[0]
    assert not (pictures / "out.zarr").exists()


@pytest.fixture
def scene(tmp_path):
    rng = np.random.default_rng(22)
    image = rng.integers(0, 256, (60, 50, 3), dtype=np.uint8)
    np.save(tmp_path / "image.npy", image)
    return tmp_path, [image[:, :, k] for k in range(3)]


@pytest.mark.parametrize("text, expected", [
    ("x,y\n3,4\n10.5,20\n", [[3, 4], [10.5, 20]]),
    ("3,4\n\n# a note\n10.5, 20 \n", [[3, 4], [10.5, 20]]),
    ("1;2\n3,4\n", "line 1 has 1 field, not 2 numbers x,y: '1;2'"),
    ("3,4\n5\n", "line 2 has 1 field, not 2 numbers x,y: '5'"),
    ("x,y\n3,4,5\n", "line 2 has 3 fields, not 2 numbers x,y: '3,4,5'"),
    ("3,4\n5,six\n", "line 2: 'six' is not a number"),
    ("x,y\n3,4\nx,y\n", "line 3: 'x' is not a number"),
    ("-x,y\n3,4\n", "line 1: '-x' is not a number"),
], ids=["header", "blank and comment", "malformed first line", "ragged", "three fields",
        "a word", "second header", "signed word"])
def test_csv_points_are_checked_line_by_line(scene, capsys, text, expected):
    folder, planes = scene
    (folder / "points.csv").write_text(text)
    status = run("stillcull", folder / "image.npy", folder / "points.csv",
                 folder / "flags.npy", "--threshold", "0.3")
    if isinstance(expected, str):
        assert status == 1
        assert capsys.readouterr().err == (f"planestat stillcull: POINTS {folder}/points.csv: "
                                           f"{expected}\n")
        assert not (folder / "flags.npy").exists()
    else:
        assert status == 0
        assert_same_bits(np.load(folder / "flags.npy"),
                         planestat.stillcull(np.array(expected, float), None, None, planes[2],
                                             0.3))


@pytest.mark.parametrize("options, weights, threshold", [
    (["--threshold", "-0.5"], [1 / 3] * 3, -0.5),
    (["--threshold", "-inf"], [1 / 3] * 3, -np.inf),
    (["--threshold", "-1e3"], [1 / 3] * 3, -1e3),
    (["--weights", "-0.5", "1", ".5", "--threshold", "-.25"], [-0.5, 1, 0.5], -0.25),
    (["--weights", "nan", "inf", "-inf", "--threshold", "-nan"], [np.nan, np.inf, -np.inf],
     np.nan),
], ids=["-0.5", "-inf", "-1e3", "negative weights", "non-finite"])
def test_negative_and_non_finite_values_are_values(scene, capsys, options, weights,
                                                   threshold):
    folder, planes = scene
    status = run("vigorsheet", folder / "image.npy", folder / "map.npy", *options)
    error = capsys.readouterr().err
    try:
        expected = planestat.vigorsheet(*planes, weights, threshold)
    except ValueError as refused:  # the library's word on the value, not argparse's
        assert status == 1 and error == f"planestat vigorsheet: {refused}\n"
    else:
        assert status == 0, error
        assert_same_bits(np.load(folder / "map.npy"), expected)


def test_a_picture_is_titled_by_its_input(scene, monkeypatch):
    folder, _ = scene
    titles = []
    monkeypatch.setattr(cli, "draw", lambda values, name, path, title: (
        titles.append((name, title)), path.write_bytes(b"picture")))
    assert run("anchorfield", folder / "image.npy", folder / "map.png", "--threshold",
               "0.5") == 0
    assert titles == [("anchorfield", "image.npy")]


def test_help_says_how_images_are_read():
    done = subprocess.run([sys.executable, "-m", "planestat", "vigorfield", "--help"],
                          capture_output=True, text=True, timeout=60)
    words = " ".join(done.stdout.split())
    assert "uint8 or float64" not in words
    for text in ("the file's own dtype", "a grey PNG or JPEG is taken as three equal planes",
                 "--overwrite", "replace an existing OUTPUT"):
        assert text in words


@pytest.mark.parametrize("function, extra", [("anchorfield", ["--weights", "1", "1", "1"]),
                                             ("stillcull", [])])
def test_a_damaged_store_chunk_is_one_line_and_nothing_written(tmp_path, capsys, function,
                                                                extra):
    zarr = pytest.importorskip("zarr")
    image = np.random.default_rng(5).integers(0, 256, (64, 64, 3), dtype=np.uint8)
    store = zarr.open(str(tmp_path / "image.zarr"), mode="w", shape=image.shape,
                      chunks=(32, 32, 3), dtype=np.uint8)
    store[...] = image
    chunk = tmp_path / "image.zarr" / "1.1.0"
    chunk.write_bytes(chunk.read_bytes()[: chunk.stat().st_size // 2])  # cut to half
    arguments = [function, tmp_path / "image.zarr"]
    if function == "stillcull":
        np.save(tmp_path / "points.npy", np.array([[40.0, 40.0], [10.0, 10.0]]))
        arguments.append(tmp_path / "points.npy")
    output = tmp_path / ("out.zarr" if function == "anchorfield" else "flags.csv")
    status = run(*arguments, output, *extra, "--threshold", "0.5")
    errors = capsys.readouterr().err.splitlines()
    assert status == 1
    assert len(errors) == 1, errors
    assert errors[0].startswith(f"planestat {function}: zarr store ")
    assert "chunk 1.1.0 is damaged" in errors[0]
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        ["image.zarr"] + (["points.npy"] if function == "stillcull" else []))
