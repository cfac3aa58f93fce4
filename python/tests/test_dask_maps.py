"""planestat.dask: every element of a chunked map bit-identical to the
whole-image call, whatever the chunking, on threads and on a distributed
cluster of two worker processes; small chunks merged; the maps' stored forms;
zarr and TIFF stores in and out; one thread per task."""

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import planestat
import planestat.dask as pdask
from conftest import assert_same_bits, textured_planes

MAPS = ("anchorfield", "vigorfield", "vigorsheet")
WEIGHTS = [0.3, 0.3, 0.4]
THRESHOLD = 0.9


@pytest.fixture(scope="module")
def image():
    return textured_planes(np.random.default_rng(1024), 1024, 1024)


@pytest.fixture(scope="module")
def whole(image):
    return {name: getattr(planestat, name)(*image, WEIGHTS, THRESHOLD) for name in MAPS}


@pytest.fixture(scope="module")
def cluster_client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def chunked_map(name, image, chunks, min_chunk=0, **options):
    """The map over planes of the given chunks, kept as given (min_chunk=0)
    unless said otherwise."""
    planes = [da.from_array(plane, chunks=chunks) for plane in image]
    return getattr(pdask, name)(*planes, WEIGHTS, THRESHOLD, min_chunk=min_chunk, **options)


CHUNKINGS = [(100, 130), (256, 256), (1024, 1024)]


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=lambda c: f"{c[0]}x{c[1]}")
@pytest.mark.parametrize("name", MAPS)
def test_threaded_scheduler_gives_the_whole_image_bits(name, chunks, image, whole):
    result = chunked_map(name, image, chunks)
    assert result.shape == (1024, 1024) and result.dtype == np.float64
    assert result.chunks[0][0] == chunks[0] and result.chunks[1][0] == chunks[1]
    assert_same_bits(result.compute(scheduler="threads"), whole[name])


# Chunks narrower than a window or a border, and images too small for any window.
SMALL_CASES = [((90, 75), (3, 4)), ((90, 75), (12, 90)), ((90, 75), (7, 11)),
               ((15, 60), (4, 20)), ((8, 8), (3, 3)), ((25, 25), (24, 1))]


@pytest.mark.parametrize("shape, chunks", SMALL_CASES, ids=lambda v: "x".join(map(str, v)))
@pytest.mark.parametrize("name", MAPS)
def test_small_chunks_and_small_images(name, shape, chunks):
    small = textured_planes(np.random.default_rng(sum(shape)), *shape)
    expected = getattr(planestat, name)(*small, WEIGHTS, THRESHOLD)
    result = chunked_map(name, small, chunks).compute(scheduler="sync")
    assert_same_bits(result, expected)


def test_small_chunks_are_merged_before_mapping_and_the_bits_stay():
    # Chunks of 5 on 400 x 600: runs of 52 chunks (260), the rest as it is.
    small = textured_planes(np.random.default_rng(5), 400, 600)
    result = chunked_map("anchorfield", small, (5, 5), min_chunk=pdask.MIN_CHUNK)
    assert result.chunks == ((260, 140), (260, 260, 80))
    assert_same_bits(result.compute(scheduler="threads"),
                     planestat.anchorfield(*small, WEIGHTS, THRESHOLD))


@pytest.mark.parametrize("chunks, minimum, merged", [
    ((100,) * 10, 256, (300, 300, 300, 100)),
    ((300, 300, 100), 256, (300, 300, 100)),
    ((90, 200, 10, 10, 300, 5), 256, (290, 320, 5)),
    ((40, 40), 256, (80,)),
    ((7, 9), 0, (7, 9)),
])
def test_runs_of_chunks_merged_up_to_the_minimum(chunks, minimum, merged):
    assert pdask._merged_chunks(chunks, minimum) == merged


@pytest.mark.parametrize("name", ["anchorfield", "vigorfield"])
@pytest.mark.parametrize("dtype, scale", [(np.float32, 1.0), (np.int8, 2.0)])
def test_three_level_maps_stored_in_4_and_1_bytes_exactly(name, dtype, scale):
    small = textured_planes(np.random.default_rng(6), 300, 280)
    result = chunked_map(name, small, (100, 90), out_dtype=dtype)
    assert result.dtype == dtype
    stored = result.compute(scheduler="threads")
    assert stored.dtype == dtype
    assert_same_bits(stored.astype(np.float64) / scale,
                     getattr(planestat, name)(*small, WEIGHTS, THRESHOLD))


@pytest.mark.parametrize("call", [
    lambda p: pdask.anchorfield(p, p, p, WEIGHTS, 0.5, out_dtype=np.uint8),
    lambda p: pdask.vigorfield(p, p, p, WEIGHTS, 0.5, out_dtype=np.float16),
    lambda p: pdask.anchorfield(p, p, p, WEIGHTS, 0.5, threads=0),
])
def test_bad_stored_forms_and_thread_counts_are_refused(call):
    with pytest.raises(ValueError):
        call(da.zeros((40, 40), chunks=20))


def test_zarr_store_in_and_out(tmp_path):
    zarr = pytest.importorskip("zarr")
    image = np.stack([np.floor(np.clip(p, 0, 255)).astype(np.uint8)
                      for p in textured_planes(np.random.default_rng(7), 500, 420)], axis=2)
    zarr.save_array(str(tmp_path / "image.zarr"), image, chunks=(128, 160, 3))
    stored = da.from_zarr(str(tmp_path / "image.zarr"))
    planes = [stored[:, :, k] for k in range(3)]
    pdask.anchorfield(*planes, WEIGHTS, THRESHOLD, out_dtype=np.int8, min_chunk=0).to_zarr(
        str(tmp_path / "anchorfield.zarr"))
    pdask.vigorsheet(*planes, WEIGHTS, THRESHOLD).to_zarr(str(tmp_path / "vigorsheet.zarr"))
    whole = [np.ascontiguousarray(image[:, :, k]) for k in range(3)]
    anchor = zarr.open(str(tmp_path / "anchorfield.zarr"), mode="r")
    assert anchor.dtype == np.int8 and anchor.chunks == (128, 160)
    assert_same_bits(anchor[...] / 2.0, planestat.anchorfield(*whole, WEIGHTS, THRESHOLD))
    assert_same_bits(zarr.open(str(tmp_path / "vigorsheet.zarr"), mode="r")[...],
                     planestat.vigorsheet(*whole, WEIGHTS, THRESHOLD))


def test_tiled_tiff_in(tmp_path):
    tifffile = pytest.importorskip("tifffile")
    image = np.stack([np.floor(np.clip(p, 0, 255)).astype(np.uint8)
                      for p in textured_planes(np.random.default_rng(8), 300, 320)], axis=2)
    tifffile.imwrite(tmp_path / "image.tif", image, tile=(64, 64), photometric="rgb")
    with tifffile.imread(tmp_path / "image.tif", aszarr=True) as store:
        stored = da.from_zarr(store)
        assert stored.chunks[0][0] == 64
        result = pdask.vigorfield(*(stored[:, :, k] for k in range(3)), WEIGHTS, THRESHOLD)
        computed = result.compute(scheduler="threads")
    whole = [np.ascontiguousarray(image[:, :, k]) for k in range(3)]
    assert_same_bits(computed, planestat.vigorfield(*whole, WEIGHTS, THRESHOLD))


@pytest.mark.parametrize("threads, passed", [("default", {"threads": 1}), (3, {"threads": 3}),
                                              (None, {})])
def test_each_task_runs_on_one_thread_unless_told(monkeypatch, threads, passed):
    seen = []
    real = planestat._planestat.anchorfield

    def recording(*args, **keywords):
        if args[0].size:  # a chunk's call, not the argument check on empty planes
            seen.append(keywords)
        return real(*args)

    monkeypatch.setattr(pdask._planestat, "anchorfield", recording)
    small = textured_planes(np.random.default_rng(9), 120, 100)
    options = {} if threads == "default" else {"threads": threads}
    chunked_map("anchorfield", small, (60, 50), **options).compute(scheduler="threads")
    assert len(seen) >= 4 and all(keywords == passed for keywords in seen)


def test_uint8_and_numpy_planes():
    planes = [np.floor(np.clip(p, 0, 255)).astype(np.uint8)
              for p in textured_planes(np.random.default_rng(2), 200, 150)]
    expected = planestat.vigorfield(*planes, WEIGHTS, THRESHOLD)
    mixed = [da.from_array(planes[0], chunks=(60, 40)), planes[1],
             da.from_array(planes[2], chunks=(70, 50))]
    assert_same_bits(pdask.vigorfield(*mixed, WEIGHTS, THRESHOLD).compute(scheduler="threads"),
                     expected)


def test_bad_pixel_is_reported_where_it_lies_in_the_image():
    planes = textured_planes(np.random.default_rng(3), 200, 200)
    planes[1][150, 170] = np.nan
    with pytest.raises(ValueError) as whole_image:
        planestat.anchorfield(*planes, WEIGHTS, THRESHOLD)
    with pytest.raises(ValueError) as chunked:
        chunked_map("anchorfield", planes, (64, 64)).compute(scheduler="sync")
    assert str(chunked.value) == str(whole_image.value)
    assert chunked.value.identifier == "planestat:anchorfield:badPixel"
    assert (chunked.value.row, chunked.value.column) == (150, 170)


@pytest.mark.parametrize("call, error_type, message", [
    (lambda p: pdask.anchorfield(p.astype(np.complex128), p, p, WEIGHTS, 0.5), TypeError,
     "input 1 (plane 0) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not complex128; pass np.real(a) or a.astype(np.float64)"),
    (lambda p: pdask.vigorsheet(p, p, p[:-1], WEIGHTS, 0.5), ValueError,
     "input 3 (plane 2) is 39 x 40, not the 40 x 40 of input 1 (plane 0)"),
    (lambda p: pdask.vigorfield(p, p[None], p, WEIGHTS, 0.5), ValueError,
     "input 2 (plane 1) must be a 2-D array (rows x columns), not a 3-D array of shape (1, 40, 40)"),
    (lambda p: pdask.anchorfield(p, p, p, [1.0, 2.0], 0.5), ValueError,
     "input 4 (weights) holds 2 values, fewer than the 3 that the similarity weighting needs"),
    (lambda p: pdask.anchorfield(p, p, p, WEIGHTS, "high"), TypeError,
     "input 5 (threshold) must be one real number, not str"),
], ids=["dtype", "shape", "ndim", "weights", "threshold"])
def test_bad_input_fails_before_any_work(call, error_type, message):
    plane = da.from_array(np.full((40, 40), 7.0), chunks=(16, 16))
    with pytest.raises(error_type) as raised:
        call(plane)
    assert str(raised.value) == message


# Last in the file: while the cluster runs, dask prefers it as the default scheduler.
@pytest.mark.parametrize("chunks", CHUNKINGS, ids=lambda c: f"{c[0]}x{c[1]}")
@pytest.mark.parametrize("name", MAPS)
def test_distributed_cluster_gives_the_whole_image_bits(name, chunks, image, whole,
                                                        cluster_client):
    result = cluster_client.compute(chunked_map(name, image, chunks)).result()
    assert_same_bits(result, whole[name])
