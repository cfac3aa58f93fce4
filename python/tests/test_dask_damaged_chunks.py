"""planestat.dask on a zarr store with a damaged chunk: a chunk cut short,
emptied, overwritten with garbage or replaced by a whole chunk of another size
raises planestat:<fn>:damagedChunk naming the store and the chunk, whatever
the store's codec and however it is opened; never a map made of whatever the
decompressor left in its buffer (nor a crash inside it)."""

import os

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
zarr = pytest.importorskip("zarr")
numcodecs = pytest.importorskip("numcodecs")

import planestat.dask as pdask
from conftest import textured_planes

WEIGHTS = [0.3, 0.3, 0.4]
ROWS, COLS = 96, 96
CHUNK = (32, 32, 3)  # 3 x 3 chunks; the damaged one is the centre, (1, 1, 0)
DAMAGED_KEY = "1.1.0"
POINTS = np.array([[x, y] for y in range(24, 72, 6) for x in range(22, 74, 7)], dtype=float)

CODECS = {
    "blosc": {},  # zarr's default: the tasks decompress these chunk files themselves
    "blosc with a filter": {"filters": [numcodecs.Delta(dtype="u1")]},
    "zlib": {"compressor": numcodecs.Zlib()},
    "uncompressed": {"compressor": None},
}


@pytest.fixture(scope="module")
def image():
    planes = textured_planes(np.random.default_rng(31), ROWS, COLS)
    return np.stack([np.floor(np.clip(p, 0, 255)).astype(np.uint8) for p in planes], axis=2)


def other_chunk_size(codec, image):
    """A whole, valid chunk of half the size, stored as the codec stores it
    (a Blosc chunk's header gives its own sizes, all consistent)."""
    options = CODECS[codec]
    half = np.ascontiguousarray(image[:16, :32, :])
    for f in options.get("filters", []):
        half = f.encode(half)
    compressor = options.get("compressor", zarr.storage.default_compressor)
    stored = half if compressor is None else compressor.encode(half)
    return bytes(np.asarray(memoryview(stored)).view(np.uint8))


def damaged(stored, damage, codec, image):
    rng = np.random.default_rng(7)
    if damage == "cut to half":
        return stored[:len(stored) // 2]
    if damage == "empty":
        return b""
    if damage == "garbage":
        return rng.integers(0, 256, len(stored), dtype=np.uint8).tobytes()
    if damage == "cut, header whole":
        return stored[:max(16, len(stored) - 100)]
    return other_chunk_size(codec, image)  # "whole chunk of another size"


DAMAGES = ["cut to half", "empty", "garbage", "cut, header whole", "whole chunk of another size"]


def cases():
    for codec in CODECS:
        for damage in DAMAGES:
            if codec == "uncompressed" and damage == "garbage":
                continue  # raw bytes of the right length are a chunk, whatever they hold
            yield codec, damage


def damaged_store(image, tmp_path, codec, damage):
    path = str(tmp_path / "image.zarr")
    zarr.save_array(path, image, chunks=CHUNK, **CODECS[codec])
    chunk_file = os.path.join(path, DAMAGED_KEY)
    with open(chunk_file, "rb") as file:
        stored = file.read()
    with open(chunk_file, "wb") as file:
        file.write(damaged(stored, damage, codec, image))
    return path


def calls():
    return {
        "anchorfield": lambda given: pdask.anchorfield(given, WEIGHTS, 0.9, min_chunk=0),
        "stillcull": lambda given: pdask.stillcull(POINTS, given, 0.3, min_chunk=0),
    }


def assert_damaged_chunk_error(lazy, name, path):
    with pytest.raises(ValueError) as raised:
        lazy.compute(scheduler="threads")
    assert raised.value.identifier == f"planestat:{name}:damagedChunk"
    message = str(raised.value)
    assert message.startswith(f"{name}: zarr store ")
    assert path in message and f"chunk {DAMAGED_KEY} is damaged" in message


@pytest.mark.parametrize("codec, damage", list(cases()))
@pytest.mark.parametrize("name", ["anchorfield", "stillcull"])
def test_a_damaged_chunk_file_raises_damaged_chunk(image, tmp_path, codec, damage, name):
    path = damaged_store(image, tmp_path, codec, damage)
    for opened in (zarr.open(path, mode="r"), da.from_zarr(path)):
        assert_damaged_chunk_error(calls()[name](opened), name, os.path.abspath(path))


@pytest.mark.parametrize("damage", DAMAGES)
@pytest.mark.parametrize("name", ["anchorfield", "stillcull"])
def test_a_damaged_chunk_of_a_store_in_memory_raises_damaged_chunk(image, damage, name):
    array = zarr.array(image, chunks=CHUNK, store=zarr.storage.MemoryStore())
    store = array.store
    store[DAMAGED_KEY] = damaged(store[DAMAGED_KEY], damage, "blosc", image)
    with pytest.raises(ValueError) as raised:
        calls()[name](zarr.open(store, mode="r")).compute(scheduler="threads")
    assert raised.value.identifier == f"planestat:{name}:damagedChunk"
    assert "zarr store (MemoryStore)" in str(raised.value)
    assert f"chunk {DAMAGED_KEY} is damaged" in str(raised.value)
