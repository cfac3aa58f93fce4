"""The command line takes its functions from the call table: a row added to
the table (here a twin of an existing one, run by the same Dask function) is a
subcommand with the same options, help and results as its original, with no
edit of planestat.cli; the real table's maps and classifiers are its
subcommands, in the table's order."""

import numpy as np
import pytest

pytest.importorskip("dask.array")
tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")

import planestat.dask
from conftest import assert_same_bits, textured_planes
from planestat import _planestat, cli

WEIGHTS = ["--weights", "0.3", "0.3", "0.4"]

# A twin, the row it copies, its options and its OUTPUT: every family and form
# (points or not, weights or not, stored forms or not, picture or file).
TWINS = [
    ("anchortwin", "anchorfield", WEIGHTS + ["--threshold", "0.6", "--out-dtype", "int8"],
     "map.npy"),
    ("anchortwin", "anchorfield", WEIGHTS + ["--threshold", "0.6"], "map.png"),
    ("sheettwin", "vigorsheet", WEIGHTS + ["--threshold", "0.5"], "map.tif"),
    ("moodtwin", "moodcull", WEIGHTS + ["--threshold", "0.9"], "flags.csv"),
    ("stilltwin", "stillcull", ["--threshold", "0.3"], "flags.npy"),
]
TWIN_IDS = ["anchorfield int8", "anchorfield picture", "vigorsheet", "moodcull", "stillcull"]


@pytest.fixture
def twin_in_table(request, monkeypatch):
    """The call table with `twin` (a copy of `original`'s row) right after
    `original`, and planestat.dask.<twin> running the original's function;
    both put back after the test."""
    twin, original = request.param
    calls = {}
    for name, row in _planestat.calls.items():
        calls[name] = row
        if name == original:
            calls[twin] = dict(row)
    monkeypatch.setattr(_planestat, "calls", calls)
    monkeypatch.setattr(planestat.dask, twin, getattr(planestat.dask, original), raising=False)
    return twin, original


@pytest.fixture
def inputs(tmp_path):
    planes = textured_planes(np.random.default_rng(11), 70, 60)
    image = np.floor(np.stack(planes, axis=2)).astype(np.uint8)
    np.save(tmp_path / "image.npy", image)
    points = np.random.default_rng(12).uniform(-3, 72, (50, 2))
    np.save(tmp_path / "points.npy", points)
    return tmp_path


def run_command(folder, name, output, options):
    takes_points = "points" in _planestat.calls[name]["image_parameters"]
    points = [str(folder / "points.npy")] if takes_points else []
    return cli.main([name, str(folder / "image.npy"), *points, str(folder / name / output),
                     *options, "--quiet", "--chunks", "32"])


def written(path):
    if path.suffix == ".npy":
        return np.load(path)
    if path.suffix == ".tif":
        return tifffile.imread(path)
    if path.suffix == ".csv":
        return np.loadtxt(path, ndmin=1)
    with Image.open(path) as picture:
        return picture.format, min(picture.size)


def help_words(capsys, arguments):
    with pytest.raises(SystemExit) as done:
        cli.main(arguments)
    assert done.value.code == 0
    return " ".join(capsys.readouterr().out.split())


@pytest.mark.parametrize("twin_in_table, options, output",
                         [((t, o), options, output) for t, o, options, output in TWINS],
                         indirect=["twin_in_table"], ids=TWIN_IDS)
def test_a_new_row_is_a_command_writing_what_its_original_writes(twin_in_table, inputs,
                                                                  options, output):
    twin, original = twin_in_table
    for name in (twin, original):
        (inputs / name).mkdir()
        assert run_command(inputs, name, output, options) == 0
    ours, theirs = written(inputs / twin / output), written(inputs / original / output)
    if output.endswith(".png"):  # a map without levels of its own: a colour scale
        assert ours[0] == "PNG" and ours[1] > 200
    else:
        assert ours.dtype == theirs.dtype
        assert_same_bits(ours.astype(np.float64), theirs.astype(np.float64))


@pytest.mark.parametrize("twin_in_table", [(t, o) for t, o, _, _ in TWINS[1:]],
                         indirect=True, ids=[o for _, o, _, _ in TWINS[1:]])
def test_a_new_row_has_its_originals_options_and_help(twin_in_table, capsys):
    twin, original = twin_in_table
    listed = help_words(capsys, ["--help"])
    summary = {"map": "map of every pixel", "classifier": "flags of points"}
    assert f"{twin} {summary[_planestat.calls[twin]['family']]} ({twin})" in listed
    assert listed.index(f"({original})") < listed.index(f"({twin})")
    assert help_words(capsys, [twin, "--help"]) == \
        help_words(capsys, [original, "--help"]).replace(original, twin)


def test_the_commands_are_the_tables_maps_and_classifiers_in_its_order():
    rows = [name for name, row in _planestat.calls.items()
            if row["family"] in ("map", "classifier")]
    assert rows and list(cli.parser().commands) == rows
    assert not set(cli.parser().commands) & {name for name, row in _planestat.calls.items()
                                             if row["family"] not in ("map", "classifier")}
