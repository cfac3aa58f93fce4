"""planestat.dask's image form: an (M, N, 3) or (3, M, N) image as a NumPy,
zarr or Dask array gives every map element and every flag of one whole call,
bit for bit, with chunks that do not divide the image, points on chunk edges
and outside; sources read by region are read straight by each task (no
halo exchange, classifiers only where points are); a 2-worker cluster moves
no halo bytes between workers for a zarr image."""

import numpy as np
import pytest

dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
zarr = pytest.importorskip("zarr")

import planestat
import planestat.dask as pdask
from planestat import _regions
from conftest import assert_same_bits, textured_planes

WEIGHTS = [0.3, 0.3, 0.4]
ROWS, COLS = 230, 190
CHUNKS = (60, 70)  # divides neither side
MAPS = ("anchorfield", "vigorfield", "vigorsheet")


@pytest.fixture(scope="module")
def planes():
    return [np.floor(np.clip(p, 0, 255)).astype(np.uint8)
            for p in textured_planes(np.random.default_rng(24), ROWS, COLS)]


def image_of(planes, axis):
    return np.stack(planes, axis=2 if axis == -1 else 0)


def chunks_of(axis):
    return (*CHUNKS, 3) if axis == -1 else (3, *CHUNKS)


def source(kind, planes, axis, tmp_path):
    """The image as the kind of array a user holds; NumPy and zarr sources
    get the test's chunks through chunks=, the others carry them."""
    image = image_of(planes, axis)
    if kind == "numpy":
        return image, {"chunks": CHUNKS}
    if kind in ("zarr", "from_zarr"):
        path = str(tmp_path / f"image{axis}.zarr")
        zarr.save_array(path, image, chunks=chunks_of(axis))
        if kind == "zarr":
            return zarr.open(path, mode="r"), {}
        return da.from_zarr(path), {}
    # A Dask array with no region-readable source: halos through Dask.
    return da.from_array(image, chunks=chunks_of(axis)) + np.uint8(0), {}


KINDS = ["numpy", "zarr", "from_zarr", "dask"]


@pytest.mark.parametrize("axis", [-1, 0])
@pytest.mark.parametrize("kind", KINDS)
def test_maps_of_an_image_are_the_whole_calls(kind, axis, planes, tmp_path):
    image, options = source(kind, planes, axis, tmp_path)
    for name in MAPS:
        result = getattr(pdask, name)(image, WEIGHTS, 0.9, channel_axis=axis, min_chunk=0,
                                      **options)
        assert result.chunks == ((60, 60, 60, 50), (70, 70, 50))
        assert_same_bits(result.compute(scheduler="threads"),
                         getattr(planestat, name)(*planes, WEIGHTS, 0.9))


def edge_points():
    """Points on and beside every chunk edge and corner, where a window just
    fits or just leaves the image, outside and NaN."""
    def near(chunk, size):
        edges = np.arange(0, size + chunk, chunk)
        windows = np.array([r + d for r in (10, 20) for d in (-1, 0, 1)])
        return np.unique(np.concatenate(((edges[:, None] + np.arange(-1, 2)).ravel(), windows,
                                         size - 1 - windows)))

    y, x = np.meshgrid(near(CHUNKS[0], ROWS), near(CHUNKS[1], COLS), indexing="ij")
    rng = np.random.default_rng(7)
    scattered = np.column_stack((rng.uniform(-30, COLS + 30, 600),
                                 rng.uniform(-30, ROWS + 30, 600)))
    odd = np.array([[np.nan, 100], [np.inf, 50], [3e9, 100], [-0.5, 20.9], [20.9, 20.9]])
    points = np.concatenate((np.column_stack((x.ravel(), y.ravel())), scattered, odd))
    return points[rng.permutation(len(points))].astype(np.float64)


@pytest.mark.parametrize("axis", [-1, 0])
@pytest.mark.parametrize("kind", KINDS)
def test_classifiers_of_an_image_are_the_whole_calls(kind, axis, planes, tmp_path):
    image, options = source(kind, planes, axis, tmp_path)
    points = edge_points()
    still = planestat.stillcull(points, None, None, planes[2], 0.3)
    mood = planestat.moodcull(points, *planes, WEIGHTS, 0.9)
    for expected in (still, mood):
        assert (expected == 1).any() and (expected == 2).any()
    assert_same_bits(pdask.stillcull(points, image, 0.3, channel_axis=axis, min_chunk=0,
                                     **options).compute(scheduler="threads"), still)
    assert_same_bits(pdask.moodcull(points, image, WEIGHTS, 0.9, channel_axis=axis,
                                    min_chunk=0, **options).compute(scheduler="threads"), mood)


class RecordingImage(np.ndarray):
    """A NumPy image that records the regions read from it."""

    reads = None

    def __getitem__(self, index):
        if type(self).reads is not None and isinstance(index, tuple):
            type(self).reads.append(index)
        return np.asarray(self).__getitem__(index)


@pytest.fixture
def recording(planes):
    image = image_of(planes, -1).view(RecordingImage)
    RecordingImage.reads = []
    yield image
    RecordingImage.reads = None


def test_region_sources_are_read_by_each_task_once_with_its_halo(recording, planes):
    result = pdask.vigorfield(recording, WEIGHTS, 0.9, chunks=CHUNKS, min_chunk=0)
    # One task per chunk, and nothing else: no overlap layer, no halo exchange.
    assert len(result.__dask_graph__()) == 4 * 3 + 1  # the chunks' tasks and the image
    assert_same_bits(result.compute(scheduler="threads"),
                     planestat.vigorfield(*planes, WEIGHTS, 0.9))
    regions = sorted((r.start, r.stop, c.start, c.stop) for r, c, _ in RecordingImage.reads)
    row_reads = [(0, 70), (50, 130), (110, 190), (170, 230)]
    col_reads = [(0, 80), (60, 150), (130, 190)]
    assert regions == sorted((*r, *c) for r in row_reads for c in col_reads)


def test_classifiers_read_only_the_chunks_that_hold_points(recording, planes):
    points = np.array([[75.0, 65.0], [139.0, 119.0], [30.0, 200.0], [500.0, 5.0]])
    flags = pdask.moodcull(points, recording, WEIGHTS, 0.9, chunks=CHUNKS, min_chunk=0)
    assert_same_bits(flags.compute(scheduler="threads"),
                     planestat.moodcull(points, *planes, WEIGHTS, 0.9))
    regions = sorted((r.start, r.stop, c.start, c.stop) for r, c, _ in RecordingImage.reads)
    assert regions == [(50, 130, 60, 150), (170, 230, 0, 80)]
    RecordingImage.reads.clear()
    pdask.stillcull(points, recording, 0.3, chunks=CHUNKS, min_chunk=0).compute()
    assert [index[2] for index in RecordingImage.reads] == [2, 2]  # plane 2 alone


@pytest.mark.parametrize("call, error_type, message", [
    (lambda i: pdask.anchorfield(i[:, :, :2], WEIGHTS, 0.5), ValueError,
     "input 1 (image) of anchorfield must be an image of shape (M, N, 3) for channel_axis=-1 "
     "((3, M, N) for channel_axis=0), not a 3-D array of shape (40, 40, 2)"),
    (lambda i: pdask.vigorsheet(i[:, :, 0], WEIGHTS, 0.5, channel_axis=0), ValueError,
     "input 1 (image) of vigorsheet must be an image of shape (3, M, N) for channel_axis=0 "
     "((M, N, 3) for channel_axis=-1), not a 2-D array of shape (40, 40)"),
    (lambda i: pdask.anchorfield(i, WEIGHTS, 0.5, channel_axis=1), ValueError,
     "input 1 (image) of anchorfield must be an image of shape (M, 3, N) for channel_axis=1 "
     "((3, M, N) for channel_axis=0), not a 3-D array of shape (40, 40, 3)"),
    (lambda i: pdask.anchorfield(i, [1.0, 2.0], 0.5), ValueError,
     "input 2 (weights) holds 2 values, fewer than the 3 that the similarity weighting needs"),
    (lambda i: pdask.vigorfield(i, WEIGHTS, "high"), TypeError,
     "input 3 (threshold) must be one real number, not str"),
    (lambda i: pdask.anchorfield(i, WEIGHTS), TypeError,
     "anchorfield() takes 3 positional arguments (image, weights, threshold) or 5 "
     "(plane0, plane1, plane2, weights, threshold) but 2 were given"),
    (lambda i: pdask.moodcull([[1.0, 2.0]], i, [1.0], 0.5), ValueError,
     "input 3 (weights) holds 1 values, fewer than the 3 that the similarity weighting needs"),
    (lambda i: pdask.moodcull([[1.0, 2.0]], i, WEIGHTS, None), TypeError,
     "input 4 (threshold) must be one real number, not NoneType"),
    (lambda i: pdask.stillcull([[1.0, 2.0, 3.0]], i, 0.5), ValueError, None),
    (lambda i: pdask.moodcull([[1.0, 2.0]], "image", WEIGHTS, 0.5), TypeError,
     "input 2 (image) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not str"),
    (lambda i: pdask.moodcull([[1.0, 2.0]], i, WEIGHTS), TypeError,
     "moodcull() takes 4 positional arguments (points, image, weights, threshold) or 6 "
     "(points, plane0, plane1, plane2, weights, threshold) but 3 were given"),
], ids=["channels", "ndim", "axis", "weights", "threshold", "count", "moodweights",
        "moodthreshold", "points", "string", "moodcount"])
def test_bad_image_arguments_fail_before_any_work(call, error_type, message):
    image = da.from_array(np.full((40, 40, 3), 7, np.uint8), chunks=(16, 16, 3))
    with pytest.raises(error_type) as raised:
        call(image)
    if message is not None:
        assert str(raised.value) == message
    else:
        assert "input 1 (points)" in str(raised.value)


def test_bad_pixel_of_an_image_is_reported_where_it_lies(planes):
    image = image_of([p.astype(np.float64) for p in planes], -1)
    image[150, 170, 1] = np.nan
    with pytest.raises(ValueError) as whole:
        planestat.anchorfield(image, WEIGHTS, 0.9)
    for given in (image, da.from_array(image, chunks=(64, 64, 3)) * 1.0):
        with pytest.raises(ValueError) as chunked:
            pdask.anchorfield(given, WEIGHTS, 0.9, chunks=(64, 64) if given is image else None,
                              min_chunk=0).compute(scheduler="sync")
        assert str(chunked.value) == str(whole.value)
        assert (chunked.value.row, chunked.value.column) == (150, 170)


def test_a_rewritten_store_is_read_afresh_by_the_next_call(planes, tmp_path):
    # Each call reads through its own names in the workers' chunk cache.
    path = str(tmp_path / "image.zarr")
    zarr.save_array(path, image_of(planes, -1), chunks=(*CHUNKS, 3))
    first = pdask.vigorsheet(da.from_zarr(path), WEIGHTS, 0.9, min_chunk=0).compute()
    assert_same_bits(first, planestat.vigorsheet(*planes, WEIGHTS, 0.9))
    other = [255 - p for p in planes]
    zarr.save_array(path, image_of(other, -1), chunks=(*CHUNKS, 3))
    again = pdask.vigorsheet(da.from_zarr(path), WEIGHTS, 0.9, min_chunk=0).compute()
    assert_same_bits(again, planestat.vigorsheet(*other, WEIGHTS, 0.9))


def zarr_layouts(planes, tmp_path):
    """(name, zarr array, read directly from its chunk files?) for stores of
    every layout the tasks read: Blosc chunk files read straight, and what
    zarr itself reads (other stores, filters, other compressors, chunks
    never written)."""
    numcodecs = pytest.importorskip("numcodecs")
    image = image_of(planes, -1)
    floats = image.astype(np.float64) + 0.25

    def saved(name, data, **options):
        path = str(tmp_path / f"{name}.zarr")
        zarr.save_array(path, data, **options)
        return zarr.open(path, mode="r")

    layouts = [
        ("blosc", saved("blosc", image, chunks=(*CHUNKS, 3)), True),
        ("float", saved("float", floats, chunks=(*CHUNKS, 3)), True),
        ("channel chunks of 1", saved("one", image, chunks=(*CHUNKS, 1)), True),
        ("3 x M x N, channel chunks of 2", saved("first", image_of(planes, 0),
                                                 chunks=(2, *CHUNKS)), True),
        ("nested chunk files", saved("nested", image, chunks=(*CHUNKS, 3),
                                     dimension_separator="/"), True),
        # As da.from_zarr opens a path: zarr's FSStore on local files.
        ("local FSStore", zarr.open(zarr.storage.FSStore(str(tmp_path / "blosc.zarr")),
                                    mode="r"), True),
        ("local FSStore, nested", zarr.open(zarr.storage.FSStore(str(tmp_path / "nested.zarr"),
                                                                 key_separator="/"),
                                            mode="r"), True),
        ("zlib", saved("zlib", image, chunks=(*CHUNKS, 3),
                       compressor=numcodecs.Zlib()), False),
        ("uncompressed", saved("raw", image, chunks=(*CHUNKS, 3), compressor=None), False),
        ("delta filter", saved("delta", image, chunks=(*CHUNKS, 3),
                               filters=[numcodecs.Delta(dtype="u1")]), False),
        ("memory store", zarr.array(image, chunks=(*CHUNKS, 3),
                                    store=zarr.storage.MemoryStore()), False),
    ]
    # Chunks never written read as the fill value.
    sparse = zarr.open(str(tmp_path / "sparse.zarr"), mode="w", shape=image.shape,
                       chunks=(*CHUNKS, 3), dtype=np.uint8, fill_value=7)
    sparse[:120, 70:] = image[:120, 70:]
    layouts.append(("chunks never written", zarr.open(str(tmp_path / "sparse.zarr"), mode="r"),
                    True))
    return layouts


def test_zarr_stores_of_every_layout_give_the_whole_calls_bits(planes, tmp_path):
    points = edge_points()
    for name, array, direct in zarr_layouts(planes, tmp_path):
        assert (_regions._direct_reads(array) is not None) == direct, name
        axis = 0 if array.shape[0] == 3 else -1
        held = np.asarray(array[...])
        whole = [held[k] if axis == 0 else held[:, :, k] for k in range(3)]
        lazy = [pdask.vigorsheet(array, WEIGHTS, 0.9, channel_axis=axis, min_chunk=0),
                pdask.stillcull(points, array, 0.3, channel_axis=axis, min_chunk=0),
                pdask.moodcull(points, array, WEIGHTS, 0.9, channel_axis=axis, min_chunk=0)]
        got = dask.compute(*lazy, scheduler="threads")
        assert_same_bits(got[0], planestat.vigorsheet(*whole, WEIGHTS, 0.9))
        assert_same_bits(got[1], planestat.stillcull(points, None, None, whole[2], 0.3))
        assert_same_bits(got[2], planestat.moodcull(points, *whole, WEIGHTS, 0.9))


def test_chunk_cache_drops_the_least_recently_used_and_reuses_its_buffer():
    cache = _regions.ChunkCache()
    blocks = {k: np.full(100, n, np.uint8) for n, k in enumerate("abcd")}
    for key in "abc":
        cache.put(key, blocks[key], limit=300)
    seen = []
    assert cache.copy_from("a", seen.append)  # "a" now the most recently used
    assert seen[0] is blocks["a"]
    # Room for a fourth block drops "b", the least recently used, and hands
    # its buffer over for the new chunk.
    assert cache.buffer((100,), np.uint8, limit=300) is blocks["b"]
    cache.put("d", blocks["b"], limit=300)
    assert not cache.copy_from("b", seen.append) and cache.size == 300
    assert [cache.copy_from(k, seen.append) for k in "acd"] == [True, True, True]
    assert cache.buffer((50,), np.uint8, limit=300).shape == (50,)  # no block of that shape


def test_dir_and_all_show_the_functions_only():
    public = ["MIN_CHUNK", "anchorfield", "moodcull", "stillcull", "vigorfield", "vigorsheet"]
    assert sorted(pdask.__all__) == public
    assert dir(pdask) == public


# Last in the file: while the cluster runs, dask prefers it as the default scheduler.
def test_cluster_reads_a_zarr_image_by_region_without_halo_traffic(planes, tmp_path):
    path = str(tmp_path / "image.zarr")
    zarr.save_array(path, image_of(planes, -1), chunks=(*CHUNKS, 3))
    image = da.from_zarr(path)
    points = edge_points()

    def sent(dask_worker):
        return dask_worker.transfer_outgoing_bytes_total

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        before = sum(client.run(sent).values())
        maps = [client.persist(getattr(pdask, name)(image, WEIGHTS, 0.9, min_chunk=0))
                for name in MAPS]
        distributed.wait(maps)
        assert sum(client.run(sent).values()) == before  # no chunk moved between workers
        for name, result in zip(MAPS, maps):
            assert_same_bits(result.compute(), getattr(planestat, name)(*planes, WEIGHTS, 0.9))
        flags = client.compute([pdask.stillcull(points, image, 0.3, min_chunk=0),
                                pdask.moodcull(points, image, WEIGHTS, 0.9, min_chunk=0)])
        still, mood = client.gather(flags)
    assert_same_bits(still, planestat.stillcull(points, None, None, planes[2], 0.3))
    assert_same_bits(mood, planestat.moodcull(points, *planes, WEIGHTS, 0.9))


@pytest.mark.parametrize("axis", [-1, 0])
def test_a_region_keeps_the_stores_layout_and_hands_its_channels_as_views(planes, tmp_path,
                                                                           axis):
    image = np.stack([np.clip(np.trunc(p), 0, 255) for p in planes], axis=axis).astype(np.uint8)
    chunks = (*CHUNKS, 3) if axis == -1 else (3, *CHUNKS)
    array = zarr.open(str(tmp_path / "image.zarr"), mode="w", shape=image.shape,
                      chunks=chunks, dtype=np.uint8)
    array[...] = image
    regions = _regions.ZarrRegions(zarr.open(str(tmp_path / "image.zarr"), mode="r"),
                                   _regions.cache_limit(array), "moodcull")
    rows, cols = (5, CHUNKS[0] + 7), (3, CHUNKS[1] + 9)  # across four chunks
    got = regions.planes(axis % 3, rows, cols, [0, 1, 2])
    for k, plane in enumerate(got):
        expected = image[rows[0]:rows[1], cols[0]:cols[1], k] if axis == -1 else \
            image[k, rows[0]:rows[1], cols[0]:cols[1]]
        assert np.array_equal(plane, expected)
        assert plane.base is got[0].base  # one region, no copy a plane
        height, width = plane.shape
        interleaved = axis == -1
        assert plane.strides == ((3 * width, 3) if interleaved else (width, 1))
        assert plane.ctypes.data - got[0].ctypes.data == k * (1 if interleaved else height * width)
