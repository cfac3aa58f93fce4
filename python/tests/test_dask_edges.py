"""planestat.dask at its edges: a graph computed again after its zarr store
changed reads the new data; every bad option (chunks, min_chunk, threads, a
Dask array of unknown chunk sizes) is refused with a planestat identifier;
an image of only 0, 0.5 and 1 warns once that it looks scaled, as the whole
call does."""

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
