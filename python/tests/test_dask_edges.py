"""planestat.dask at its edges: a graph computed again after its zarr store
changed reads the new data; every bad option (chunks, min_chunk, threads, a
Dask array of unknown chunk sizes) is refused with a planestat identifier;
an image of only 0, 0.5 and 1 warns once that it looks scaled, as the whole
call does; masked arrays, int64 values no double holds and calls no form takes
are refused in the whole call's words, named as the caller gave them."""

import warnings

import numpy as np
import pytest

dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")
zarr = pytest.importorskip("zarr")

import planestat
import planestat.dask as pdask
from conftest import assert_same_bits, textured_planes

WEIGHTS = [0.3, 0.3, 0.4]
ROWS, COLS = 96, 80
CHUNK = (32, 32, 3)
POINTS = np.array([[x, y] for y in range(21, 76, 9) for x in range(21, 60, 6)], dtype=float)


def grey_image(seed):
    planes = textured_planes(np.random.default_rng(seed), ROWS, COLS)
    return np.stack([np.floor(np.clip(p, 0, 255)).astype(np.uint8) for p in planes], axis=2)


# Each call in its image form: (Dask call, whole call) on an image.
CALLS = {
    "anchorfield": lambda m, image, **o: m.anchorfield(image, WEIGHTS, 0.9, **o),
    "vigorfield": lambda m, image, **o: m.vigorfield(image, WEIGHTS, 0.9, **o),
    "vigorsheet": lambda m, image, **o: m.vigorsheet(image, WEIGHTS, 0.9, **o),
    "stillcull": lambda m, image, **o: m.stillcull(POINTS, image, 0.3, **o),
    "moodcull": lambda m, image, **o: m.moodcull(POINTS, image, WEIGHTS, 0.9, **o),
}


# --- A store rewritten between two computes of one graph --------------------------------


def rewritable_stores(tmp_path, image):
    """(name, array to build the graph on, function that rewrites the store
    with another image of the same shape)."""
    def saved(name, **options):
        path = str(tmp_path / name)
        zarr.save_array(path, image, chunks=CHUNK, **options)
        return path

    path, opened, raw = saved("image.zarr"), saved("opened.zarr"), saved("raw.zarr",
                                                                        compressor=None)
    memory = zarr.array(image, chunks=CHUNK, store=zarr.storage.MemoryStore())

    def rewrite(where):
        def write(new):
            zarr.open(where, mode="r+")[...] = new
        return write

    def rewrite_memory(new):
        memory[...] = new

    return [("zarr.open", zarr.open(path, mode="r"), rewrite(path)),
            ("da.from_zarr", da.from_zarr(opened), rewrite(opened)),
            ("uncompressed", zarr.open(raw, mode="r"), rewrite(raw)),
            ("memory store", zarr.open(memory.store, mode="r"), rewrite_memory)]


@pytest.mark.parametrize("name", list(CALLS))
def test_a_graph_computed_again_reads_the_store_as_it_is_now(name, tmp_path):
    first = grey_image(41)
    second = np.roll(first, (17, 23), axis=(0, 1))
    assert np.any(CALLS[name](planestat, first) != CALLS[name](planestat, second))
    for store, array, rewrite in rewritable_stores(tmp_path / name, first):
        lazy = CALLS[name](pdask, array, min_chunk=0)
        np.testing.assert_array_equal(lazy.compute(scheduler="threads"),
                                      CALLS[name](planestat, first), err_msg=store)
        rewrite(second)
        again = lazy.compute(scheduler="threads")
        assert_same_bits(again, CALLS[name](planestat, second))


# --- Options: every refusal a planestat error ------------------------------------------


def unknown_rows(array):
    """A Dask array whose row chunks are of unknown size (NaN), as a lazy
    mask leaves them."""
    rows = da.from_array(np.ones(array.shape[0], bool), chunks=CHUNK[0])
    return array[rows]


JUNK_CHUNKS = [0, (0, 0), (0, 32), (-3, 32), (32,), (32, 32, 3), (32, 32, 32), "x", "32",
               1.5, (1.5, 32), ("a", "b"), [[1, 2], [3]], ((40, 40), (80,)), ((0, 96), (80,)),
               ((96,), (-10, 90)), object(), b"32", {0: 0}, {5: 32}, (None, "x"), True,
               (2**70, 32), (np.float64("nan"), 32), ((np.nan,), (80,)), (32, [8, "x"])]
JUNK_MIN_CHUNK = ["x", -1, 1.5, None, True, [1], np.int64(-2), np.float32(3), object(), "256"]
JUNK_THREADS = [0, -1, "2", 2.5, True, [1], object(), 2**70, np.float64(2)]
GOOD_CHUNKS = [None, 32, (48, 40), ((50, 46), (30, 50)), "auto", -1]
GOOD_MIN_CHUNK = [0, 16, 256, np.int16(7)]
GOOD_THREADS = [1, 2, None]


def forms(rng, image):
    """An image in a form chosen at random: NumPy, Dask, zarr in memory, or a
    Dask array of unknown chunk sizes; or the three planes (None: no image)."""
    kind = rng.integers(5)
    if kind == 0:
        return "image", image
    if kind == 1:
        return "image", da.from_array(image, chunks=CHUNK)
    if kind == 2:
        return "image", zarr.array(image, chunks=CHUNK)
    if kind == 3:
        return "image", unknown_rows(da.from_array(image, chunks=CHUNK))
    planes = [da.from_array(image[:, :, k], chunks=CHUNK[:2]) for k in range(3)]
    if rng.integers(3) == 0:
        planes[int(rng.integers(3))] = unknown_rows(planes[0])
    return "planes", planes


def call_with(name, form, given, options):
    if form == "image":
        return CALLS[name](pdask, given, **options)
    if name == "stillcull":
        return pdask.stillcull(POINTS, given[2], 0.3, **options)
    if name == "moodcull":
        return pdask.moodcull(POINTS, *given, WEIGHTS, 0.9, **options)
    return getattr(pdask, name)(*given, WEIGHTS, 0.9, **options)


def junk_options(rng, form):
    """Options with at least one junk value among good ones."""
    def pick(good, junk):
        values = junk if rng.random() < 0.5 else good
        return values[int(rng.integers(len(values)))]

    options = {"min_chunk": pick(GOOD_MIN_CHUNK, JUNK_MIN_CHUNK),
               "threads": pick(GOOD_THREADS, JUNK_THREADS)}
    if form == "image":
        options["chunks"] = pick(GOOD_CHUNKS, JUNK_CHUNKS)
    return options


def test_random_bad_options_are_refused_with_a_planestat_identifier():
    rng = np.random.default_rng(2024)
    image = grey_image(43)
    refused = computed = 0
    for _ in range(300):
        name = list(CALLS)[int(rng.integers(len(CALLS)))]
        form, given = forms(rng, image)
        options = junk_options(rng, form)
        try:
            lazy = call_with(name, form, given, options)
            result = lazy.compute(scheduler="sync")
        except (TypeError, ValueError) as error:
            identifier = getattr(error, "identifier", None)
            assert identifier is not None and identifier.startswith(f"planestat:{name}:"), \
                (name, form, options, repr(error))
            refused += 1
            continue
        except Exception as error:  # never a raw ZeroDivisionError, OverflowError, ...
            pytest.fail(f"{name} {form} {options}: {type(error).__name__}: {error}")
        assert result.shape == CALLS[name](planestat, image).shape
        computed += 1
    assert refused > 100 and computed > 20


@pytest.mark.parametrize("chunks, reason", [(0, "badChunks"), ((0, 0), "badChunks"),
                                            ((32, 32, 3), "badChunks"), ((-3, 32), "badChunks"),
                                            ("x", "badChunks"), (1.5, "badChunks"),
                                            (((40, 40), (80,)), "badChunks")])
def test_bad_chunks_name_the_call_and_the_chunks(chunks, reason):
    with pytest.raises((TypeError, ValueError)) as raised:
        pdask.anchorfield(grey_image(44), WEIGHTS, 0.9, chunks=chunks)
    assert raised.value.identifier == f"planestat:anchorfield:{reason}"
    assert str(raised.value).startswith("anchorfield: chunks ")


@pytest.mark.parametrize("min_chunk, kind", [("x", TypeError), (None, TypeError),
                                             (True, TypeError), (1.5, TypeError),
                                             (-1, ValueError)])
@pytest.mark.parametrize("name", list(CALLS))
def test_bad_min_chunk_is_refused(name, min_chunk, kind):
    with pytest.raises(kind) as raised:
        CALLS[name](pdask, grey_image(45), min_chunk=min_chunk)
    assert raised.value.identifier == f"planestat:{name}:badMinChunk"
    assert str(raised.value).startswith(f"{name}: min_chunk must be an integer of at least 0")


@pytest.mark.parametrize("name", list(CALLS))
def test_unknown_chunk_sizes_are_refused_with_the_way_out(name):
    image = unknown_rows(da.from_array(grey_image(46), chunks=CHUNK))
    with pytest.raises(ValueError) as raised:
        CALLS[name](pdask, image)
    assert raised.value.identifier == f"planestat:{name}:unknownChunks"
    assert "compute_chunk_sizes()" in str(raised.value)
    # Once computed, the same array maps as the whole call does.
    image.compute_chunk_sizes()
    np.testing.assert_array_equal(CALLS[name](pdask, image).compute(scheduler="sync"),
                                  CALLS[name](planestat, grey_image(46)))


# --- The scaled-value warning at the top of [0, 1] ---------------------------------------


def recorded(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught
                    if issubclass(w.category, planestat.ValuesScaledWarning)]


def halves_image(top):
    """An image of 0, 0.5 and `top` only (I / 255 of an image of dark,
    mid-grey and saturated pixels gives 0, about 0.5 and exactly 1)."""
    levels = np.array([0.0, 0.5, top])
    return levels[np.random.default_rng(47).integers(0, 3, (ROWS, COLS, 3))]


@pytest.mark.parametrize("top, warns", [(1.0, True), (np.nextafter(1.0, 2.0), False)])
@pytest.mark.parametrize("where", ["in memory", "zarr store"])
@pytest.mark.parametrize("name", list(CALLS))
def test_pixels_of_exactly_one_look_scaled_as_in_the_whole_call(name, where, top, warns,
                                                               tmp_path):
    image = halves_image(top)
    _, whole = recorded(lambda: CALLS[name](planestat, image))
    assert len(whole) == int(warns)
    if where == "in memory":
        given, options = image, {"chunks": CHUNK[:2]}
    else:
        path = str(tmp_path / "halves.zarr")
        zarr.save_array(path, image, chunks=CHUNK)
        given, options = zarr.open(path, mode="r"), {}
    lazy, built = recorded(lambda: CALLS[name](pdask, given, min_chunk=0, **options))
    _, computed = recorded(lambda: lazy.compute(scheduler="threads"))
    assert built + computed == whole


# --- Inputs the whole call refuses: masked arrays, inexact values, calls it cannot bind ----


def planes_call(module, name, planes, **options):
    """A call in the planes form (plane 2 alone for stillcull)."""
    if name == "stillcull":
        return module.stillcull(POINTS, planes[2], 0.3, **options)
    if name == "moodcull":
        return module.moodcull(POINTS, *planes, WEIGHTS, 0.9, **options)
    return getattr(module, name)(*planes, WEIGHTS, 0.9, **options)


def masked_nan(array, index):
    """`array` as float64 with a NaN at `index`, masked: a call that ignored
    the mask would read the NaN."""
    data = np.array(array, dtype=np.float64)
    data[index] = np.nan
    return np.ma.masked_invalid(data)


# How a masked NumPy array reaches planestat.dask.
MASKED_KINDS = {
    "NumPy": lambda m: m,
    "Dask of a masked array": lambda m: da.from_array(m, chunks=CHUNK[:m.ndim]),
    "da.ma": lambda m: da.ma.masked_invalid(da.from_array(m.data, chunks=CHUNK[:m.ndim])),
}


def raised_by(call, kind):
    with pytest.raises(kind) as raised:
        call()
    return raised.value


@pytest.mark.parametrize("form", ["image", "planes"])
@pytest.mark.parametrize("kind", list(MASKED_KINDS))
@pytest.mark.parametrize("name", list(CALLS))
def test_masked_input_is_refused_before_the_graph_is_built(name, kind, form):
    image = grey_image(48)
    if form == "image":
        masked = masked_nan(image, (40, 40, 2))
        whole = raised_by(lambda: CALLS[name](planestat, masked), TypeError)
        # Only building the graph: nothing is computed.
        chunked = raised_by(lambda: CALLS[name](pdask, MASKED_KINDS[kind](masked), min_chunk=0),
                            TypeError)
    else:
        planes = [image[:, :, k] for k in range(3)]
        planes[2 if name == "stillcull" else 1] = masked_nan(planes[1], (40, 40))
        whole = raised_by(lambda: planes_call(planestat, name, planes), TypeError)
        given = [MASKED_KINDS[kind](p) if isinstance(p, np.ma.MaskedArray) else p
                 for p in planes]
        chunked = raised_by(lambda: planes_call(pdask, name, given, min_chunk=0), TypeError)
    assert whole.identifier == f"planestat:{name}:maskedArray"
    assert chunked.identifier == whole.identifier
    assert str(chunked) == str(whole)


@pytest.mark.parametrize("name", list(CALLS))
def test_masked_chunks_found_only_when_computed_are_named_as_the_caller_gave_them(name):
    data = grey_image(49).astype(np.float64)
    # A Dask array that says its chunks are plain NumPy arrays, but are masked.
    hidden = da.from_array(data, chunks=CHUNK).map_blocks(np.ma.masked_array,
                                                          meta=np.empty((0, 0, 0)))
    lazy = CALLS[name](pdask, hidden, min_chunk=0)
    chunked = raised_by(lambda: lazy.compute(scheduler="sync"), TypeError)
    whole = raised_by(lambda: CALLS[name](planestat, np.ma.masked_array(data)), TypeError)
    assert chunked.identifier == whole.identifier == f"planestat:{name}:maskedArray"
    assert str(chunked) == str(whole)


INEXACT_AT = (50, 40)  # in row chunk 1 and column chunk 1 of 32 x 32 chunks, not the first


@pytest.mark.parametrize("dtype", [np.int64, np.uint64])
@pytest.mark.parametrize("form", ["NumPy image", "Dask image", "channels first", "planes"])
@pytest.mark.parametrize("name", list(CALLS))
def test_an_inexact_value_is_named_at_its_place_in_the_callers_array(name, form, dtype):
    image = grey_image(50).astype(dtype)
    image[INEXACT_AT + (2 if name == "stillcull" else 1,)] = 2**53 + 1
    options = {"min_chunk": 0}
    if form == "planes":
        planes = [image[:, :, k] for k in range(3)]
        whole = lambda: planes_call(planestat, name, planes)
        lazy = planes_call(pdask, name, [da.from_array(p, chunks=CHUNK[:2]) for p in planes],
                           **options)
    elif form == "channels first":
        first = np.ascontiguousarray(np.moveaxis(image, 2, 0))
        whole = lambda: CALLS[name](planestat, first, channel_axis=0)
        lazy = CALLS[name](pdask, first, channel_axis=0, chunks=CHUNK[:2], **options)
    elif form == "NumPy image":  # each task reads its region of the array
        whole = lambda: CALLS[name](planestat, image)
        lazy = CALLS[name](pdask, image, chunks=CHUNK[:2], **options)
    else:  # halos from the neighbouring chunks through Dask
        whole = lambda: CALLS[name](planestat, image)
        lazy = CALLS[name](pdask, da.from_array(image, chunks=CHUNK).map_blocks(np.copy),
                           **options)
    expected = raised_by(whole, ValueError)
    chunked = raised_by(lambda: lazy.compute(scheduler="sync"), ValueError)
    assert chunked.identifier == expected.identifier == f"planestat:{name}:inexactValue"
    assert str(chunked) == str(expected)
    assert (chunked.index, chunked.value) == (expected.index, expected.value)


def dask_stillcull_signature(points, image, threshold, *, threads=1, min_chunk=256,
                             channel_axis=None, chunks=None):
    """planestat.dask.stillcull's signature, for Python's own words on a call
    it refuses (the whole call takes a form of 5 arguments too)."""


def bad_calls(name):
    """(args, keywords) of calls no form of the function takes: a keyword it
    does not take, one argument, one too few, one too many; for stillcull,
    whose signature names its arguments, one given twice too."""
    image = grey_image(52)
    args = {"anchorfield": [image, WEIGHTS, 0.9], "vigorfield": [image, WEIGHTS, 0.9],
            "vigorsheet": [image, WEIGHTS, 0.9], "stillcull": [POINTS, image, 0.3],
            "moodcull": [POINTS, image, WEIGHTS, 0.9]}[name]
    calls = [(args, {"colour": 1}), (args[:1], {}), (args[:-1], {}), (args + args[-1:], {})]
    if name == "stillcull":
        calls.append((args, {"threshold": 0.3}))
    return calls


@pytest.mark.parametrize("name", list(CALLS))
def test_calls_no_form_takes_raise_nargin_in_the_whole_calls_words(name):
    for args, keywords in bad_calls(name):
        chunked = raised_by(lambda: getattr(pdask, name)(*args, **keywords), TypeError)
        assert chunked.identifier == f"planestat:{name}:nargin", (len(args), keywords)
        if name == "stillcull":
            expected = raised_by(lambda: dask_stillcull_signature(*args, **keywords), TypeError)
            expected = str(expected).replace("dask_stillcull_signature()", "stillcull()")
        else:
            expected = str(raised_by(lambda: getattr(planestat, name)(*args, **keywords),
                                     TypeError))
        assert str(chunked) == expected
    if name != "stillcull":  # its own count of one argument, in the whole call's grammar
        assert str(raised_by(lambda: getattr(pdask, name)(POINTS), TypeError)).endswith(
            "but 1 was given")
