"""Regions of a zarr image read by the tasks of planestat.dask.

Each task reads its chunk and halo straight from the store. Reading is
mostly allocating: a cluster's worker processes start with Dask's
MALLOC_TRIM_THRESHOLD_, which fixes glibc's mmap threshold at 128 KiB, so
every larger array is fresh memory the kernel must fault in page by page, on
some machines at 20 ms for one 3 MiB chunk against 0.5 ms to read and
decompress it. So the reads here allocate almost nothing:

- a chunk's compressed bytes are read from its file into a buffer kept by
  the thread, and decompressed into a buffer the chunk cache recycles;
- the region is assembled in a buffer kept by the thread, as Fortran-ordered
  planes: the layout the functions take without a copy.

Other stores, chunks with filters and chunks never written go through
zarr's own reading (into the recycled buffer).
"""

import collections
import itertools
import os
import threading
import uuid

import numpy as np

KEPT_BUFFER_LIMIT = 64 * 2**20  # a thread keeps a scratch buffer up to this size


class ChunkCache:
    """Decompressed chunks, kept in each process (at most `limit` bytes, the
    least recently used dropped first, its buffer reused for the next chunk
    of its shape): a task's halo lies in its neighbours' chunks, which the
    worker's next tasks read again, so each chunk is decompressed about once
    per worker instead of once per task that touches it. Blocks are copied
    from only under the cache's lock, so that a dropped block is never
    reused while a task still copies from it."""

    def __init__(self):
        self.chunks = collections.OrderedDict()
        self.size = 0
        self.lock = threading.Lock()

    def copy_from(self, key, copy):
        """copy(block) under the lock if `key` is held; whether it was."""
        with self.lock:
            block = self.chunks.get(key)
            if block is None:
                return False
            self.chunks.move_to_end(key)
            copy(block)
            return True

    def buffer(self, shape, dtype, limit):
        """An array of `shape` to decompress a chunk into: room is made for
        it, and the first dropped block of its shape is reused."""
        nbytes = int(np.prod(shape)) * np.dtype(dtype).itemsize
        reused = None
        with self.lock:
            while self.chunks and self.size + nbytes > limit:
                _, dropped = self.chunks.popitem(last=False)
                self.size -= dropped.nbytes
                if reused is None and dropped.shape == tuple(shape) \
                        and dropped.dtype == np.dtype(dtype):
                    reused = dropped
        return reused if reused is not None else np.empty(shape, dtype)

    def put(self, key, block, limit, copy=None):
        """Holds `block` as `key` (then copy(block) under the lock, if given)."""
        with self.lock:
            if key not in self.chunks:
                self.chunks[key] = block
                self.size += block.nbytes
            self.chunks.move_to_end(key)
            while self.size > limit and len(self.chunks) > 1:
                _, dropped = self.chunks.popitem(last=False)
                self.size -= dropped.nbytes
            if copy is not None:
                copy(self.chunks[key])


CHUNK_CACHE = ChunkCache()
_scratch = threading.local()


def _kept(name, nbytes):
    """A uint8 buffer of at least `nbytes`, kept by the thread (up to
    KEPT_BUFFER_LIMIT) for its next read."""
    buffer = getattr(_scratch, name, None)
    if buffer is None or buffer.nbytes < nbytes:
        buffer = np.empty(nbytes, np.uint8)
        setattr(_scratch, name, buffer if nbytes <= KEPT_BUFFER_LIMIT else None)
    return buffer[:nbytes]


def _chunk_files(store):
    """A function from a chunk's key to its file, for a store of plain files
    (zarr's DirectoryStore, or its FSStore on the local file system, as
    da.from_zarr opens a path); else None."""
    from zarr.storage import DirectoryStore, FSStore

    if getattr(store, "normalize_keys", True):
        return None
    if type(store) is DirectoryStore:
        return lambda key: os.path.join(store.path, key)
    if type(store) is FSStore and hasattr(store, "_normalize_key"):
        try:
            from fsspec.implementations.local import LocalFileSystem
        except ImportError:
            return None
        if isinstance(store.fs, LocalFileSystem):
            return lambda key: os.path.join(store.path, store._normalize_key(key))
    return None


def _direct_reads(array):
    """(chunk_file, compressor) when the chunks of `array` are files that
    Blosc alone turns into chunks (plain files, C order, no filters): the
    function gives the file of a chunk's index. Else None."""
    try:
        from numcodecs import Blosc
    except ImportError:
        return None
    store = getattr(array, "store", None)
    chunk_key = getattr(array, "_chunk_key", None)
    compressor = getattr(array, "compressor", None)
    if chunk_key is None or not isinstance(compressor, Blosc):
        return None
    if getattr(array, "chunk_store", store) is not store or getattr(array, "filters", None) \
            or getattr(array, "order", None) != "C" or np.dtype(array.dtype).hasobject:
        return None
    try:
        files = _chunk_files(store)
    except ImportError:
        return None
    if files is None:
        return None
    return (lambda index: files(chunk_key(index))), compressor


def _whole_blosc_chunk(stored, nbytes):
    """Whether `stored` is a Blosc buffer of `nbytes` decompressed bytes."""
    from numcodecs.blosc import cbuffer_sizes

    try:
        decompressed, compressed, _ = cbuffer_sizes(stored)
    except (RuntimeError, ValueError, TypeError):
        return False
    return decompressed == nbytes and compressed == stored.nbytes


def cache_limit(array):
    """Room for three rows of chunks and their neighbours (a task's halo and
    the next row's), at least 64 MiB and at most 512 MiB."""
    chunk_bytes = int(np.prod(array.chunks)) * np.dtype(array.dtype).itemsize
    per_row = max(-(-size // chunk) for size, chunk in zip(array.shape, array.chunks)) + 2
    return int(min(512 * 2**20, max(64 * 2**20, 3 * per_row * chunk_bytes)))


class ZarrRegions:
    """A zarr array read by region through the process's chunk cache. `key`
    names this graph's reads (a fresh one per call: a later call never sees
    an earlier call's chunks)."""

    def __init__(self, array, limit):
        self.array = array
        self.key = uuid.uuid4().hex
        self.limit = limit
        self.shape = tuple(array.shape)
        self.chunks = tuple(array.chunks)
        self.dtype = np.dtype(array.dtype)

    def __getstate__(self):
        state = dict(self.__dict__)
        state.pop("_direct", None)
        return state

    def _read_chunk(self, index, block):
        """Chunk `index` into `block` (the chunk's whole shape)."""
        if not hasattr(self, "_direct"):
            self._direct = _direct_reads(self.array)
        region = tuple(slice(i * c, min((i + 1) * c, n))
                       for i, c, n in zip(index, self.chunks, self.shape))
        if self._direct is not None:
            chunk_file, compressor = self._direct
            try:
                with open(chunk_file(index), "rb") as file:
                    stored = _kept("compressed", os.fstat(file.fileno()).st_size)
                    stored = stored[:file.readinto(stored)]
            except FileNotFoundError:
                stored = None  # never written: zarr gives its fill value
            # Blosc fills `block` only when the stored chunk is whole: else zarr
            # reads it (and says what is wrong with it).
            if stored is not None and _whole_blosc_chunk(stored, block.nbytes):
                compressor.decode(stored, out=block)
                return
        inside = block[tuple(slice(0, r.stop - r.start) for r in region)]
        self.array.get_basic_selection(region, out=inside)

    def planes(self, channel_axis, rows, cols, channels):
        """Planes `channels` of the region rows x cols ([start, stop) each),
        as Fortran-ordered arrays in a buffer the thread reuses: valid until
        the thread's next read."""
        height, width = rows[1] - rows[0], cols[1] - cols[0]
        nbytes = len(channels) * height * width * self.dtype.itemsize
        out = _kept("region", nbytes).view(self.dtype).reshape(len(channels), width, height)
        spans = [None] * 3
        spans[channel_axis] = (min(channels), max(channels) + 1)
        spatial = [axis for axis in range(3) if axis != channel_axis]
        spans[spatial[0]], spans[spatial[1]] = rows, cols
        ranges = [range(start // c, -(-stop // c)) for (start, stop), c in
                  zip(spans, self.chunks)]
        for index in itertools.product(*ranges):
            low = [max(start, i * c) for (start, _), i, c in zip(spans, index, self.chunks)]
            high = [min(stop, (i + 1) * c) for (_, stop), i, c in zip(spans, index, self.chunks)]
            local = [slice(lo - i * c, hi - i * c)
                     for lo, hi, i, c in zip(low, high, index, self.chunks)]
            target_rows = slice(low[spatial[0]] - rows[0], high[spatial[0]] - rows[0])
            target_cols = slice(low[spatial[1]] - cols[0], high[spatial[1]] - cols[0])

            def copy(block, local=local, low=low, high=high, index=index,
                     target_rows=target_rows, target_cols=target_cols):
                for k, channel in enumerate(channels):
                    if not low[channel_axis] <= channel < high[channel_axis]:
                        continue
                    at = list(local)
                    at[channel_axis] = channel - index[channel_axis] * self.chunks[channel_axis]
                    out[k, target_cols, target_rows] = block[tuple(at)].T

            key = (self.key, index)
            if not CHUNK_CACHE.copy_from(key, copy):
                block = CHUNK_CACHE.buffer(self.chunks, self.dtype, self.limit)
                self._read_chunk(index, block)
                CHUNK_CACHE.put(key, block, self.limit, copy)
        return [out[k].T for k in range(len(channels))]
