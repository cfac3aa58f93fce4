"""Regions of a zarr image read by the tasks of planestat.dask.

Each task reads its chunk and halo straight from the store. Reading is
mostly allocating: a cluster's worker processes start with Dask's
MALLOC_TRIM_THRESHOLD_, which fixes glibc's mmap threshold at 128 KiB, so
every larger array is fresh memory the kernel must fault in page by page, on
some machines at 20 ms for one 3 MiB chunk against 0.5 ms to read and
decompress it. So the reads here allocate almost nothing:

- a chunk's compressed bytes are read from its file into a buffer kept by
  the thread, and decompressed into a buffer the chunk cache recycles;
- the region is assembled in a buffer kept by the thread, in the store's own
  axis order (one block copy per chunk), and its channels are handed to the
  functions as views: they read any layout where it lies.

Chunks of other compressors or with filters are decoded by zarr's codecs;
chunks of other stores are taken from the store. Every stored chunk is checked
before it is decoded and after (see _stored_damage, _decoded_damage): a short
or damaged chunk raises ``planestat:<fn>:damagedChunk`` naming the store and
the chunk, never a map made of whatever a decompressor left in the buffer.
"""

import collections
import hashlib
import itertools
import os
import struct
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


def _file_reads(array):
    """A function from a chunk's index to its file when the chunks of
    `array` are plain files; else None."""
    store = getattr(array, "store", None)
    chunk_key = getattr(array, "_chunk_key", None)
    if chunk_key is None or getattr(array, "chunk_store", store) is not store:
        return None
    try:
        files = _chunk_files(store)
    except ImportError:
        return None
    if files is None:
        return None
    return lambda index: files(chunk_key(index))


def _blosc_alone(array):
    """Whether Blosc alone turns a stored chunk of `array` into the chunk
    (C order, no filters), so that it can decompress into the chunk's buffer."""
    try:
        from numcodecs import Blosc
    except ImportError:
        return False
    return isinstance(getattr(array, "compressor", None), Blosc) \
        and not getattr(array, "filters", None) and getattr(array, "order", None) == "C" \
        and not np.dtype(array.dtype).hasobject


def _direct_reads(array):
    """(chunk_file, compressor) when the chunks of `array` are files that
    Blosc alone turns into chunks (plain files, C order, no filters): the
    function gives the file of a chunk's index. Else None."""
    files = _file_reads(array)
    if files is None or not _blosc_alone(array):
        return None
    return files, array.compressor


def _stored_bytes(stored):
    """A stored chunk (bytes, or any buffer a store gives) as flat uint8."""
    if isinstance(stored, np.ndarray) and stored.dtype == np.uint8 and stored.ndim == 1:
        return stored
    from numcodecs.compat import ensure_contiguous_ndarray

    return ensure_contiguous_ndarray(stored).reshape(-1).view(np.uint8)


BLOSC_HEADER = 16
BLOSC_MEMCPYED = 0x02  # the header's flag for data stored as it is


def _blosc_damage(stored, nbytes):
    """What is wrong with `stored` (flat uint8) as a Blosc buffer of `nbytes`
    decompressed bytes (None: not known, filters follow), or None when its
    header holds together. Blosc's decompressor is never told the buffer's
    length: it reads as far as the header's sizes and block offsets say, so
    a short or damaged buffer must be refused before it gets one."""
    size = stored.nbytes
    if size < BLOSC_HEADER:
        return f"it holds {size} bytes, fewer than the {BLOSC_HEADER} of a Blosc header"
    flags, typesize = int(stored[2]), int(stored[3])
    decompressed, blocksize, compressed = struct.unpack_from("<III", stored, 4)
    if compressed != size:
        return f"its Blosc header gives {compressed} bytes, but it holds {size}"
    if nbytes is not None and decompressed != nbytes:
        return (f"its Blosc header gives {decompressed} bytes decompressed, not the {nbytes} "
                f"of a chunk")
    if typesize == 0:
        return "its Blosc header gives an item size of 0"
    if flags & BLOSC_MEMCPYED:
        if compressed != decompressed + BLOSC_HEADER:
            return (f"its Blosc header gives {decompressed} bytes stored as they are, but it "
                    f"holds {compressed - BLOSC_HEADER} after the header")
        return None
    if decompressed == 0:
        return None
    if blocksize == 0:
        return "its Blosc header gives a block size of 0"
    blocks = -(-decompressed // blocksize)
    first = BLOSC_HEADER + 4 * blocks
    if first > size:
        return f"its Blosc header gives {blocks} blocks, more than its {size} bytes can hold"
    starts = stored[BLOSC_HEADER:first].view("<u4")
    if bool(np.any((starts < first) | (starts >= size))):
        return "its Blosc block offsets point outside it"
    return None


def _stored_damage(stored, compressor, filters, nbytes):
    """What is wrong with a stored chunk (flat uint8) before it is decoded,
    or None: a Blosc chunk whose header does not hold together (or gives
    another size than the chunk's `nbytes` when no filter follows), or a
    chunk stored as it is of another size. Other codecs are told the
    buffer's length and find their own damage (see _decoded_damage)."""
    try:
        from numcodecs import Blosc
    except ImportError:
        Blosc = None
    if Blosc is not None and isinstance(compressor, Blosc):
        return _blosc_damage(stored, None if filters else nbytes)
    if compressor is None and not filters and stored.nbytes != nbytes:
        return f"it holds {stored.nbytes} bytes, not the {nbytes} of a chunk"
    return None


def _decoded_damage(chunk, shape, dtype):
    """What is wrong with a decoded chunk, or None."""
    if not isinstance(chunk, np.ndarray) or chunk.dtype != dtype or chunk.shape != shape:
        got = f"{getattr(chunk, 'shape', '?')} {getattr(chunk, 'dtype', type(chunk).__name__)}"
        return f"it decodes to {got}, not the chunk's {shape} {dtype}"
    return None


def _file_stamp(status):
    """What a chunk file's stat tells of its content: a file rewritten (zarr
    writes a new file and renames it over the old) has another inode, size or
    time."""
    return (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns,
            status.st_ctime_ns)


def _store_name(array):
    """The store as a message names it: its path, else its kind."""
    store = getattr(array, "chunk_store", None) or getattr(array, "store", None)
    path = getattr(store, "path", None)
    if isinstance(path, str) and path:
        return f"zarr store {path}"
    return f"zarr store ({type(store).__name__})"


def _damaged_chunk(function_name, array, key, damage):
    error = ValueError(f"{function_name}: {_store_name(array)}: chunk {key} is damaged: "
                       f"{damage}")
    error.identifier = f"planestat:{function_name}:damagedChunk"
    return error


def cache_limit(array):
    """Room for three rows of chunks and their neighbours (a task's halo and
    the next row's), at least 64 MiB and at most 512 MiB."""
    chunk_bytes = int(np.prod(array.chunks)) * np.dtype(array.dtype).itemsize
    per_row = max(-(-size // chunk) for size, chunk in zip(array.shape, array.chunks)) + 2
    return int(min(512 * 2**20, max(64 * 2**20, 3 * per_row * chunk_bytes)))


class ZarrRegions:
    """A zarr array read by region through the process's chunk cache, for
    the call `function_name` (its errors name it).

    The cache holds a chunk as the store held it when it was read: a chunk
    file under its path and its stat (_file_stamp), a chunk of any other
    store under a digest of its stored bytes. So a graph computed again
    after its store changed reads the new chunks, as da.from_zarr would."""

    def __init__(self, array, limit, function_name):
        self.array = array
        self.function_name = function_name
        self.key = uuid.uuid4().hex  # names this array's chunks of a store other than files
        self.limit = limit
        self.shape = tuple(array.shape)
        self.chunks = tuple(array.chunks)
        self.dtype = np.dtype(array.dtype)

    def __getstate__(self):
        state = dict(self.__dict__)
        state.pop("_reads_of", None)
        return state

    def _reads(self):
        """(chunk file of an index or None, whether Blosc alone decodes)."""
        if not hasattr(self, "_reads_of"):
            self._reads_of = (_file_reads(self.array), _blosc_alone(self.array))
        return self._reads_of

    def _cache_key(self, where, stamp):
        return ("chunk", where, stamp, self.chunks, self.dtype.str)

    def _read_file(self, path):
        """The stamp and stored bytes of a chunk file (None for both when the
        chunk was never written), read into a buffer the thread keeps."""
        try:
            with open(path, "rb") as file:
                status = os.fstat(file.fileno())
                stored = _kept("compressed", status.st_size)
                return _file_stamp(status), stored[:file.readinto(stored)]
        except FileNotFoundError:
            return None, None

    def _read_store(self, index):
        """A chunk's stored bytes from a store of any kind (None when never
        written)."""
        try:
            return _stored_bytes(self.array.chunk_store[self.array._chunk_key(index)])
        except KeyError:
            return None

    def _copy_chunk(self, index, copy):
        """copy(chunk `index`), from the cache when it holds the chunk as the
        store holds it now, else read, checked and decoded into the cache."""
        chunk_file, _ = self._reads()
        if chunk_file is not None:
            path = chunk_file(index)
            try:
                now = _file_stamp(os.stat(path))
            except FileNotFoundError:
                now = None
            if CHUNK_CACHE.copy_from(self._cache_key(path, now), copy):
                return
            stamp, stored = self._read_file(path)
            key = self._cache_key(path, stamp)
        else:
            stored = self._read_store(index)
            digest = None if stored is None else hashlib.blake2b(stored, digest_size=16).digest()
            key = self._cache_key((self.key, index), digest)
            if CHUNK_CACHE.copy_from(key, copy):
                return
        block = CHUNK_CACHE.buffer(self.chunks, self.dtype, self.limit)
        self._decode(index, stored, block)
        CHUNK_CACHE.put(key, block, self.limit, copy)

    def _decode(self, index, stored, block):
        """The stored chunk `index` (flat uint8, None when never written) into
        `block`, checked before and after decoding."""
        array = self.array
        if stored is None:  # never written: zarr's fill value
            block[...] = 0 if array.fill_value is None else array.fill_value
            return
        key = array._chunk_key(index)
        damage = _stored_damage(stored, array.compressor, array.filters, block.nbytes)
        if damage is not None:
            raise _damaged_chunk(self.function_name, array, key, damage)
        try:
            if self._reads()[1]:
                array.compressor.decode(stored, out=block)
                return
            chunk = array._decode_chunk(stored)
        except MemoryError:
            raise
        except Exception as error:  # any codec's own word for a damaged chunk
            kind = type(error).__qualname__
            if type(error).__module__ != "builtins":
                kind = f"{type(error).__module__}.{kind}"
            raise _damaged_chunk(self.function_name, array, key,
                                 f"it cannot be decoded ({kind}: {error})") from None
        damage = _decoded_damage(chunk, self.chunks, self.dtype)
        if damage is not None:
            raise _damaged_chunk(self.function_name, array, key, damage)
        block[...] = chunk

    def planes(self, channel_axis, rows, cols, channels):
        """Planes `channels` of the region rows x cols ([start, stop) each),
        as views of the region assembled in the store's own axis order (an
        interleaved image stays interleaved: the functions read its channels
        where they lie) in a buffer the thread reuses: valid until the
        thread's next read."""
        spans = [None] * 3
        spans[channel_axis] = (min(channels), max(channels) + 1)
        spatial = [axis for axis in range(3) if axis != channel_axis]
        spans[spatial[0]], spans[spatial[1]] = rows, cols
        shape = tuple(stop - start for start, stop in spans)
        nbytes = int(np.prod(shape)) * self.dtype.itemsize
        out = _kept("region", nbytes).view(self.dtype).reshape(shape)
        ranges = [range(start // c, -(-stop // c)) for (start, stop), c in
                  zip(spans, self.chunks)]
        for index in itertools.product(*ranges):
            low = [max(start, i * c) for (start, _), i, c in zip(spans, index, self.chunks)]
            high = [min(stop, (i + 1) * c) for (_, stop), i, c in zip(spans, index, self.chunks)]
            local = tuple(slice(lo - i * c, hi - i * c)
                          for lo, hi, i, c in zip(low, high, index, self.chunks))
            target = tuple(slice(lo - start, hi - start)
                           for lo, hi, (start, _) in zip(low, high, spans))

            def copy(block, local=local, target=target):
                out[target] = block[local]

            self._copy_chunk(index, copy)
        first = spans[channel_axis][0]
        return [out[_at_axis(channel_axis, channel - first)] for channel in channels]


def _at_axis(axis, index):
    """The index that takes `index` along `axis` of a 3-D array, all of the rest."""
    at = [slice(None)] * 3
    at[axis] = index
    return tuple(at)
