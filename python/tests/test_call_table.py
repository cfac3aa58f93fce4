"""The core's table of calls as Python reads it (planestat._planestat.calls):
every row says what its function does, and planestat.dask takes its halos
and the planes it reads from it."""

import numpy as np
import pytest

import planestat
import planestat.dask as pdask
from planestat import _planestat

CALLS = _planestat.calls
CLASSIFIERS = sorted(n for n, row in CALLS.items() if row["family"] == "classifier")
MAPS = sorted(n for n, row in CALLS.items() if row["family"] == "map")
WEIGHTS = [0.2, 0.3, 0.5]


def test_the_table_lists_every_function_of_the_package():
    assert sorted(CALLS) == sorted(["anchorfield", "vigorfield", "vigorsheet", "stillcull",
                                    "moodcull", "ringsample", "driftgauge", "rimvane"])
    for name in CALLS:
        assert callable(getattr(planestat, name))
    assert _planestat.map_borders == {name: CALLS[name]["border"] for name in MAPS}


def valid_arguments(name, side=8):
    """A valid call of the plane form, built from the row's input kinds."""
    value = {"points": np.array([[1.0, 2.0]]), "plane": np.full((side, side), 100.0),
             "unread plane": None, "weights": WEIGHTS, "threshold": 0.5}
    return [value[kind] for kind in CALLS[name]["kinds"]]


@pytest.mark.parametrize("name", sorted(CALLS))
def test_messages_name_the_inputs_as_the_table_does(name):
    inputs, kinds = CALLS[name]["inputs"], CALLS[name]["kinds"]
    function = getattr(_planestat, name)
    function(*valid_arguments(name))
    checked = [k for k, kind in enumerate(kinds) if kind != "unread plane"]
    assert checked
    for k in checked:
        args = valid_arguments(name)
        args[k] = "text"
        with pytest.raises(TypeError) as caught:
            function(*args)
        assert str(caught.value).startswith(f"input {k + 1} ({inputs[k]}) ")
    with pytest.raises(TypeError) as caught:
        function(*valid_arguments(name), 0.5)
    assert caught.value.identifier == f"planestat:{name}:nargin"


@pytest.mark.parametrize("name", CLASSIFIERS + MAPS)
def test_the_image_form_takes_the_image_inputs(name):
    row = CALLS[name]
    image = np.full((8, 8, 3), 100.0)
    given = {"points": np.array([[1.0, 2.0]]), "weights": WEIGHTS, "threshold": 0.5}
    args = [given.get(n, image) for n in row["image_inputs"]]
    expected = getattr(_planestat, name)(*valid_arguments(name))
    np.testing.assert_array_equal(getattr(_planestat, name)(*args), expected)


def nan_frame(rows, cols, depth):
    """A plane of 100.0 with NaN on every pixel closer than `depth` + 1 to an
    edge: the ring of pixels at distance `depth` from each edge inward, and
    everything outside it."""
    plane = np.full((rows, cols), 100.0)
    plane[:depth + 1, :] = np.nan
    plane[rows - depth - 1:, :] = np.nan
    plane[:, :depth + 1] = np.nan
    plane[:, cols - depth - 1:] = np.nan
    return plane


@pytest.mark.parametrize("name", CLASSIFIERS)
def test_a_classifier_judges_a_point_exactly_when_its_window_of_the_tables_radius_fits(name):
    radius = CALLS[name]["radius"]
    rows, cols = 2 * radius + 15, 2 * radius + 9
    middle_row, middle_col = rows // 2, cols // 2
    plane = np.full((rows, cols), 100.0)
    plane[0, :] = plane[-1, :] = np.nan  # read only by windows that reach an edge
    plane[:, 0] = plane[:, -1] = np.nan
    planes = [plane] * len(CALLS[name]["planes_read"])
    function = getattr(planestat, name)
    # Points one pixel short of a fitting window, at each edge: never judged.
    outside = [(radius - 1, middle_row), (cols - radius, middle_row),
               (middle_col, radius - 1), (middle_col, rows - radius)]
    # Points whose window just fits: judged, so the window reads the NaN edge.
    inside = [(radius, middle_row), (cols - radius - 1, middle_row),
              (middle_col, radius), (middle_col, rows - radius - 1)]
    for x, y in outside:
        args = pdask._whole_args(name, np.array([[x, y]], float), planes, WEIGHTS, 0.5)
        np.testing.assert_array_equal(function(*args), [2.0])
    for x, y in inside:
        args = pdask._whole_args(name, np.array([[x, y]], float), planes, WEIGHTS, 0.5)
        with pytest.raises(ValueError) as caught:
            function(*args)
        assert caught.value.identifier == f"planestat:{name}:badPixel"
        assert caught.value.row in (0, rows - 1) or caught.value.column in (0, cols - 1)


@pytest.mark.parametrize("name", MAPS)
def test_a_map_reads_pixels_as_far_as_its_border_less_its_radius(name):
    border, radius = CALLS[name]["border"], CALLS[name]["radius"]
    rows, cols = 2 * border + 13, 2 * border + 7
    depth = border - radius  # the pixels nearest an edge that an evaluated window reads
    assert depth >= 0
    clean = np.full((rows, cols), 100.0)
    function = getattr(planestat, name)
    # NaN up to one pixel short of `depth` from every edge: read by no window.
    if depth > 0:
        unread = nan_frame(rows, cols, depth - 1)
        result = function(unread, clean, clean, WEIGHTS, 0.5)
        assert result.shape == (rows, cols) and not np.isnan(result).any()
    # NaN only at `depth` from one edge, in turn: the windows read it.
    for edge in range(4):
        plane = clean.copy()
        line = [np.s_[depth, :], np.s_[rows - 1 - depth, :], np.s_[:, depth],
                np.s_[:, cols - 1 - depth]][edge]
        plane[line] = np.nan
        with pytest.raises(ValueError) as caught:
            function(plane, clean, clean, WEIGHTS, 0.5)
        assert caught.value.identifier == f"planestat:{name}:badPixel"


@pytest.mark.parametrize("name", CLASSIFIERS + MAPS)
def test_only_the_planes_the_table_names_are_read(name):
    row = CALLS[name]
    side = 2 * row["border"] + 5
    clean = np.full((side, side), 100.0)
    point = np.array([[side // 2, side // 2]], float)
    for p in range(3):
        planes = [clean] * 3
        planes[p] = np.full((side, side), np.nan)
        image = np.stack(planes, axis=-1)
        given = {"points": point, "weights": WEIGHTS, "threshold": 0.5}
        args = [given.get(n, image) for n in row["image_inputs"]]
        function = getattr(_planestat, name)
        if p in row["planes_read"]:
            with pytest.raises(ValueError) as caught:
                function(*args)
            assert caught.value.plane == p
        else:
            assert not np.isnan(function(*args)).any()


def recorded_halos(monkeypatch):
    """The halos the Dask functions ask of planestat.dask's two halo helpers."""
    halos = []
    by_overlap, by_region = pdask._chunks._halo_and_chunks, pdask._chunks._halo_ranges

    def halo_and_chunks(chunks, halo, minimum):
        halos.append(halo)
        return by_overlap(chunks, halo, minimum)

    def halo_ranges(chunks, halo, size):
        halos.append(halo)
        return by_region(chunks, halo, size)

    monkeypatch.setattr(pdask._chunks, "_halo_and_chunks", halo_and_chunks)
    monkeypatch.setattr(pdask._chunks, "_halo_ranges", halo_ranges)
    return halos


@pytest.mark.parametrize("name", CLASSIFIERS + MAPS)
@pytest.mark.parametrize("form", ["planes", "image by region", "dask image"])
def test_dask_takes_its_halos_from_the_table(monkeypatch, name, form):
    import dask.array as da

    row = CALLS[name]
    expected = row["border"] if row["family"] == "map" else row["radius"]
    side = 4 * expected + 8
    rng = np.random.default_rng(7)
    planes = [rng.integers(0, 256, (side, side)).astype(np.float64) for _ in range(3)]
    image = np.stack(planes, axis=-1)
    point = np.array([[side // 2, side // 2]], float)
    halos = recorded_halos(monkeypatch)
    function = getattr(pdask, name)
    given = {"points": point, "weights": WEIGHTS, "threshold": 0.5}
    chunk = side // 2
    if form == "planes":
        read = [da.from_array(p, chunks=chunk) for p in planes]
        args = pdask._whole_args(name, point, [read[p] for p in row["planes_read"]], WEIGHTS,
                                 0.5)
        args = [a for a in args if a is not None]
    else:
        source = image if form == "image by region" else da.from_array(image, chunks=chunk) + 0
        args = [given.get(n, source) for n in row["image_inputs"]]
    result = function(*args, min_chunk=0, **({} if form == "planes" else {"chunks": chunk}))
    assert halos and set(halos) == {expected}
    whole = getattr(planestat, name)(*pdask._whole_args(
        name, point, [planes[p] for p in row["planes_read"]], WEIGHTS, 0.5))
    np.testing.assert_array_equal(result.compute(), whole)
