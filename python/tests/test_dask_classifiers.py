"""planestat.dask.stillcull and moodcull: the whole call's flags in the
caller's order, whatever the chunking, for points anywhere (on chunk edges
and corners, outside the image, NaN), on threads and on a distributed
cluster of two worker processes; the whole call's bad-pixel error."""

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import planestat
import planestat.dask as pdask
from conftest import assert_same_bits, textured_planes

WEIGHTS = [0.3, 0.3, 0.4]
ROWS, COLS = 420, 380
CHUNKINGS = [(97, 131), (256, 256)]


@pytest.fixture(scope="module")
def image():
    return textured_planes(np.random.default_rng(19), ROWS, COLS)


def edge_points(chunks):
    """Points on and beside every chunk edge and corner, and where a window
    just fits or just leaves the image, for both window radii."""
    def near(chunk_sides, size):
        edges = np.cumsum((0,) + chunk_sides)
        near_edges = (edges[:, None] + np.arange(-1, 2)).ravel()
        windows = np.array([r + d for r in (10, 20) for d in (-1, 0, 1)])
        far = size - 1 - windows
        return np.unique(np.concatenate((near_edges, windows, far)))

    rows, cols = near(chunks[0], ROWS), near(chunks[1], COLS)
    y, x = np.meshgrid(rows, cols, indexing="ij")
    return np.column_stack((x.ravel(), y.ravel())).astype(np.float64)


def point_lists(chunks):
    rng = np.random.default_rng(sum(chunks[0]) + len(chunks[1]))
    scattered = np.column_stack((rng.uniform(-30, COLS + 30, 1500),
                                 rng.uniform(-30, ROWS + 30, 1500)))
    centres = rng.uniform(30, 350, (4, 2))
    clustered = (centres[rng.integers(0, 4, 1500)] + rng.normal(0, 6, (1500, 2)))
    odd = np.array([[np.nan, 100], [100, np.nan], [np.inf, 50], [50, -np.inf], [3e9, 100],
                    [-0.5, 20.9], [20.9, 20.9], [10.99, 10.0], [COLS - 10.5, ROWS - 11.0]])
    edges = edge_points(chunks)
    mixed = np.concatenate((scattered, clustered, odd, edges))
    return {"scattered": scattered, "clustered": clustered,
            "edges": edges, "mixed": mixed[rng.permutation(len(mixed))]}


def whole_call(name, points, image):
    """The whole call in the form dask_call mirrors: plane 2 alone is
    stillcull's input 2."""
    if name == "stillcull":
        return planestat.stillcull(points, image[2], 0.3)
    return planestat.moodcull(points, *image, WEIGHTS, 0.9)


def dask_call(name, points, planes, **options):
    if name == "stillcull":
        return pdask.stillcull(points, planes[2], 0.3, **options)
    return pdask.moodcull(points, *planes, WEIGHTS, 0.9, **options)


def regular(chunk, size):
    count, rest = divmod(size, chunk)
    return (chunk,) * count + ((rest,) if rest else ())


def chunked(image, chunks):
    return [da.from_array(plane, chunks=chunks) for plane in image]


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=lambda c: f"{c[0]}x{c[1]}")
@pytest.mark.parametrize("name", ["stillcull", "moodcull"])
def test_threaded_scheduler_gives_the_whole_call_flags(name, chunks, image):
    planes = chunked(image, chunks)
    sides = (regular(chunks[0], ROWS), regular(chunks[1], COLS))
    for kind, points in point_lists(sides).items():
        expected = whole_call(name, points, image)
        assert (expected == 1).any() and (expected == 2).any(), kind
        result = dask_call(name, points, planes, min_chunk=0)
        assert result.shape == (len(points),)
        assert_same_bits(result.compute(scheduler="threads"), expected)


@pytest.mark.parametrize("name", ["stillcull", "moodcull"])
def test_tiny_chunks_merged_uint8_numpy_and_dask_points(name, image):
    bytes_ = [np.floor(np.clip(p, 0, 255)).astype(np.uint8) for p in image]
    points = point_lists((regular(5, ROWS), regular(5, COLS)))["mixed"]
    planes = [da.from_array(bytes_[0], chunks=5), bytes_[1], da.from_array(bytes_[2], chunks=5)]
    result = dask_call(name, da.from_array(points, chunks=(500, 2)), planes)
    assert_same_bits(result.compute(scheduler="threads"), whole_call(name, points, bytes_))


@pytest.mark.parametrize("points", [np.empty((0, 2)), np.array([[5.0, 5.0], [np.nan, 3.0]])],
                         ids=["none", "none fits"])
def test_lists_with_no_judged_point(points, image):
    planes = chunked(image, (100, 100))
    for name in ("stillcull", "moodcull"):
        assert_same_bits(dask_call(name, points, planes).compute(), whole_call(name, points, image))


@pytest.mark.parametrize("name", ["stillcull", "moodcull"])
@pytest.mark.parametrize("chunks", CHUNKINGS, ids=lambda c: f"{c[0]}x{c[1]}")
def test_bad_pixel_error_is_the_whole_calls(name, chunks, image):
    planes = [p.copy() for p in image]
    # Bad pixels in several chunks; the list reaches the lower right one first,
    # and its first bad point's window holds two (the first in column order wins).
    planes[2][60, 70] = np.nan
    planes[2][300, 300] = 300.0
    planes[2][305, 296] = -1.0
    planes[0][300, 300] = np.inf
    points = np.array([[30.0, 30.0], [300.0, 310.0], [70.0, 60.0], [299.0, 299.0]])
    with pytest.raises(ValueError) as whole:
        whole_call(name, points, planes)
    with pytest.raises(ValueError) as chunked_error:
        dask_call(name, points, chunked(planes, chunks), min_chunk=0).compute(scheduler="threads")
    assert str(chunked_error.value) == str(whole.value)
    for attribute in ("identifier", "plane", "row", "column", "value"):
        assert getattr(chunked_error.value, attribute) == getattr(whole.value, attribute)


@pytest.mark.parametrize("call, error_type, message", [
    (lambda p: pdask.stillcull([[1.0, 2.0]], p, "x"), TypeError,
     "input 3 (threshold) must be one real number, not str"),
    (lambda p: pdask.stillcull([[1.0, 2.0]], p.astype(np.complex128), 0.5), TypeError,
     "input 2 (plane 2) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not complex128; pass np.real(a) or a.astype(np.float64)"),
    (lambda p: pdask.moodcull([[1.0, 2.0]], p, p, p[:-1], WEIGHTS, 0.5), ValueError,
     "input 4 (plane 2) is 39 x 40, not the 40 x 40 of input 2 (plane 0)"),
    (lambda p: pdask.moodcull([[1.0, 2.0]], p, p, p, [1.0], 0.5), ValueError,
     "input 5 (weights) holds 1 values, fewer than the 3 that the similarity weighting needs"),
], ids=["threshold", "dtype", "shape", "weights"])
def test_argument_errors_name_the_dask_calls_inputs(call, error_type, message):
    with pytest.raises(error_type) as raised:
        call(da.from_array(np.full((40, 40), 7.0), chunks=20))
    assert str(raised.value) == message


# Last in the file: while the cluster runs, dask prefers it as the default scheduler.
def test_distributed_cluster_gives_the_whole_call_flags_and_error(image):
    planes = chunked(image, CHUNKINGS[0])
    points = point_lists((regular(97, ROWS), regular(131, COLS)))["mixed"]
    bad = [p.copy() for p in image]
    bad[1][200, 150] = np.nan
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        for name in ("stillcull", "moodcull"):
            flags = client.compute(dask_call(name, points, planes, min_chunk=0)).result()
            assert_same_bits(flags, whole_call(name, points, image))
        with pytest.raises(ValueError) as whole:
            whole_call("moodcull", points, bad)
        with pytest.raises(ValueError) as chunked_error:
            client.compute(dask_call("moodcull", points, chunked(bad, (97, 131)))).result()
        assert str(chunked_error.value) == str(whole.value)
