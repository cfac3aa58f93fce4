"""planestat.dask's image form behaves as the whole-image call: a bad pixel
is named as the whole call names it (the image's input and its [row, column,
channel] index), argument errors carry the whole call's type, identifier and
text, and a 0..1 image warns once per call."""

import warnings

import numpy as np
import pytest

da = pytest.importorskip("dask.array")

import planestat
import planestat.dask as pdask
from conftest import textured_planes

WEIGHTS = [0.3, 0.3, 0.4]
ROWS, COLS = 150, 140
CHUNKS = (50, 60)


def image_of(planes, axis):
    return np.stack(planes, axis=2 if axis == -1 else 0)


def dask_chunks(axis):
    return (*CHUNKS, 3) if axis == -1 else (3, *CHUNKS)


@pytest.fixture(scope="module")
def planes():
    return textured_planes(np.random.default_rng(31), ROWS, COLS)


def sources(image, axis):
    """The image held in memory (read by region) and as a computed Dask array
    (halos through Dask), with the test's chunks."""
    return [(image, {"chunks": CHUNKS}),
            (da.from_array(image, chunks=dask_chunks(axis)) * 1.0, {})]


# (call of the whole function or of planestat.dask's, image) for the maps and
# the classifiers; the points reach the bad pixel's window second.
def map_call(name):
    return lambda module, image, **kw: getattr(module, name)(image, WEIGHTS, 0.9, **kw)


POINTS = [[20.0, 20.0], [101.0, 118.0], [30.0, 70.0]]
CALLS = {
    "anchorfield": map_call("anchorfield"),
    "vigorfield": map_call("vigorfield"),
    "vigorsheet": map_call("vigorsheet"),
    "moodcull": lambda module, image, **kw: module.moodcull(POINTS, image, WEIGHTS, 0.9, **kw),
    "stillcull": lambda module, image, **kw: module.stillcull(POINTS, image, 0.3, **kw),
}


@pytest.mark.parametrize("axis", [-1, 0])
@pytest.mark.parametrize("name, channel", [(name, channel) for name in CALLS
                                           for channel in ((2,) if name == "stillcull"
                                                           else (0, 1, 2))])
def test_bad_pixel_is_named_as_the_whole_call_names_it(name, axis, channel, planes):
    # (stillcull reads channel 2 only.)
    bad = [p.copy() for p in planes]
    bad[channel][110, 100] = [np.nan, 300.0, -1.0][channel]  # in a chunk's halo of columns
    image = image_of(bad, axis)
    with pytest.raises(ValueError) as whole:
        CALLS[name](planestat, image, channel_axis=axis)
    index = [110, 100]
    index.insert(2 if axis == -1 else 0, channel)
    image_input = 2 if name in ("moodcull", "stillcull") else 1
    assert str(whole.value).startswith(f"image (input {image_input}) holds")
    assert f"at {index}" in str(whole.value)
    for given, options in sources(image, axis):
        with pytest.raises(ValueError) as chunked:
            CALLS[name](pdask, given, channel_axis=axis, min_chunk=0,
                        **options).compute(scheduler="threads")
        assert str(chunked.value) == str(whole.value)
        for attribute in ("identifier", "plane", "row", "column", "value"):
            assert getattr(chunked.value, attribute) == pytest.approx(
                getattr(whole.value, attribute), nan_ok=True)


# Arguments the whole call refuses: the image form of planestat.dask raises the
# same exception, with the same identifier and text, before any work.
BAD_ARGUMENTS = [
    ({"channel_axis": 5}, None),
    ({"channel_axis": -4}, None),
    ({"channel_axis": "last"}, None),
    ({"channel_axis": 1.0}, None),
    ({"channel_axis": True}, None),
    ({"threads": 0}, None),
    ({"threads": -2}, None),
    ({"threads": 1.5}, None),
    ({"threads": "2"}, None),
    ({"threads": False}, None),
    ({}, "an image"),
    ({}, None),
    ({}, 7),
    ({}, np.zeros((8, 8, 3), np.complex128)),
    ({}, np.array([["a", "b", "c"]] * 4, dtype=object).reshape(2, 2, 3)),
    ({}, [[[1, 2, 3]], [[4, 5]]]),
]


@pytest.mark.parametrize("keywords, image", BAD_ARGUMENTS,
                         ids=[f"{k}-{type(i).__name__}" for k, i in BAD_ARGUMENTS])
@pytest.mark.parametrize("name", list(CALLS))
def test_bad_arguments_raise_the_whole_calls_error(name, keywords, image, planes):
    given = [image] if image is not None else [image_of(planes, -1)]
    if image is None and "channel_axis" not in keywords and "threads" not in keywords:
        given = [None]
    whole_image = given[0]
    dask_images = [whole_image]
    if isinstance(whole_image, np.ndarray) and whole_image.dtype != object:
        dask_images.append(da.from_array(whole_image, chunks=40))
    with pytest.raises(Exception) as whole:
        CALLS[name](planestat, whole_image, **keywords)
    assert type(whole.value) in (TypeError, ValueError)
    assert whole.value.identifier.startswith(f"planestat:{name}:")
    for dask_image in dask_images:
        with pytest.raises(type(whole.value)) as chunked:
            CALLS[name](pdask, dask_image, **keywords)
        assert type(chunked.value) is type(whole.value)
        assert chunked.value.identifier == whole.value.identifier
        assert str(chunked.value) == str(whole.value)


@pytest.mark.parametrize("out_dtype, error_type", [
    (np.uint8, ValueError), (np.float16, ValueError), ("not a dtype", TypeError),
    (object(), TypeError)])
@pytest.mark.parametrize("name", ["anchorfield", "vigorfield"])
def test_a_wrong_stored_form_has_an_identifier(name, out_dtype, error_type, planes):
    for image in (image_of(planes, -1), da.from_array(image_of(planes, -1), chunks=40)):
        with pytest.raises(error_type) as raised:
            getattr(pdask, name)(image, WEIGHTS, 0.9, out_dtype=out_dtype)
        assert raised.value.identifier == f"planestat:{name}:badOutDtype"
        assert str(raised.value).startswith(f"{name}: out_dtype must be float64, float32 or int8")


@pytest.mark.parametrize("axis", [1, -2])
@pytest.mark.parametrize("name", list(CALLS))
def test_channels_along_the_middle_axis_as_the_whole_call_reads_them(name, axis, planes):
    image = np.stack([np.floor(np.clip(p, 0, 255)) for p in planes], axis=1)
    whole = CALLS[name](planestat, image, channel_axis=axis)
    for given, options in ((image, {"chunks": CHUNKS}),
                           (da.from_array(image, chunks=(50, 3, 60)) * 1.0, {})):
        result = CALLS[name](pdask, given, channel_axis=axis, min_chunk=0, **options)
        np.testing.assert_array_equal(result.compute(scheduler="threads"), whole)


def scaled_image(rng, rows, cols, axis):
    """An image as im2double gives it: fractions within [0, 1]."""
    return image_of([rng.random((rows, cols)) for _ in range(3)], axis)


def recorded(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [w for w in caught if issubclass(w.category, planestat.ValuesScaledWarning)]


def all_sources(image, axis, tmp_path):
    """In memory (scanned when the graph is built), a computed Dask array and
    a zarr store (each process warns from its first task that finds it), all
    six chunks or more."""
    kinds = [(image, {"chunks": CHUNKS}),
             (da.from_array(image, chunks=dask_chunks(axis)), {}),
             (da.from_array(image, chunks=dask_chunks(axis)) * 1.0, {})]
    zarr = pytest.importorskip("zarr")
    path = str(tmp_path / f"scaled{axis}.zarr")
    zarr.save_array(path, image, chunks=dask_chunks(axis))
    kinds.append((da.from_zarr(path), {}))
    return kinds


@pytest.mark.parametrize("axis", [-1, 0])
@pytest.mark.parametrize("name", list(CALLS))
def test_values_scaled_to_one_warn_once_per_call(name, axis, tmp_path):
    image = scaled_image(np.random.default_rng(5), ROWS, COLS, axis)
    _, whole = recorded(lambda: CALLS[name](planestat, image, channel_axis=axis))
    assert len(whole) == 1
    for given, options in all_sources(image, axis, tmp_path):
        lazy, built = recorded(lambda: CALLS[name](pdask, given, channel_axis=axis, min_chunk=0,
                                                   **options))
        if name.endswith("cull"):
            assert lazy.numblocks == (1,)
        else:
            assert np.prod(lazy.numblocks) >= 6
        _, computed = recorded(lambda: lazy.compute(scheduler="threads"))
        assert len(built) + len(computed) == 1
        assert str((built + computed)[0].message) == str(whole[0].message)


@pytest.mark.parametrize("name", list(CALLS))
def test_grey_levels_and_mixed_images_do_not_warn(name, planes, tmp_path):
    rng = np.random.default_rng(6)
    grey = image_of(planes, -1)  # 0..255 with fractions
    # Fractions in [0, 1] everywhere but a patch of 0..255 that a window of
    # every call reads: the whole image does not look scaled, although most
    # chunks alone would. An image in memory is judged as a whole; a lazy one
    # by each task on its own pixels (so only the grey image is asked of it).
    mixed = scaled_image(rng, ROWS, COLS, -1)
    mixed[100:130, 90:110] *= 255.0
    bytes_ = np.floor(mixed).astype(np.uint8)
    for image, kinds in ((grey, 4), (mixed, 1), (bytes_, 4)):
        _, whole = recorded(lambda: CALLS[name](planestat, image))
        assert whole == []
        for given, options in all_sources(image, -1, tmp_path)[:kinds]:
            _, caught = recorded(lambda: CALLS[name](pdask, given, min_chunk=0, **options)
                                 .compute(scheduler="threads"))
            assert caught == []


def test_the_tasks_leave_the_warning_filters_as_they_were(planes):
    before = list(warnings.filters)
    image = da.from_array(scaled_image(np.random.default_rng(8), ROWS, COLS, -1),
                          chunks=(*CHUNKS, 3)) * 1.0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        pdask.anchorfield(image, WEIGHTS, 0.9, min_chunk=0).compute(scheduler="threads")
    assert warnings.filters == before
    # A warning the user's own code raises is not swallowed by the tasks' filter.
    with pytest.warns(planestat.ValuesScaledWarning):
        planestat.vigorsheet(np.asarray(image), WEIGHTS, 0.9)



@pytest.mark.parametrize("name", ["stillcull", "moodcull"])
@pytest.mark.parametrize("where, warns", [("first centre", False), ("first window's corner", False),
                                          ("second window's far corner", False),
                                          ("beside both windows", True),
                                          ("below both windows", True)])
def test_a_classifier_task_judges_only_the_pixels_its_windows_read(name, where, warns,
                                                                   tmp_path):
    # One grey level (255) in a 0..1 image: the call looks scaled exactly when
    # no window reads it, as the whole call judges; a lazy source is judged by
    # each task on the pixels its own windows read.
    zarr = pytest.importorskip("zarr")
    r = planestat._planestat.calls[name]["radius"]
    x, y = 70, 75  # the first point; the second at (x + 2, y - 1)
    row, col = {"first centre": (y, x), "first window's corner": (y - r, x + r),
                "second window's far corner": (y - 1 - r, x + 2 + r),
                "beside both windows": (y, x + r + 3),
                "below both windows": (y + r + 1, x - r)}[where]
    image = scaled_image(np.random.default_rng(9), ROWS, COLS, -1)
    image[row, col, :] = 255.0
    points = [[float(x), float(y)], [float(x + 2), float(y - 1)]]
    if name == "stillcull":
        def call(module, given):
            return module.stillcull(points, given, 0.3)
    else:
        def call(module, given):
            return module.moodcull(points, given, WEIGHTS, 0.9)
    _, whole = recorded(lambda: call(planestat, image))
    assert len(whole) == int(warns)
    path = str(tmp_path / "image.zarr")
    zarr.save_array(path, image, chunks=(*CHUNKS, 3))
    _, caught = recorded(lambda: call(pdask, da.from_zarr(path)).compute(scheduler="threads"))
    assert [str(w.message) for w in caught] == [str(w.message) for w in whole]
