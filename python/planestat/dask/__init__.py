"""The three dense maps and the two point classifiers over chunked Dask arrays.

Each function takes the whole image as one array, or its three planes:
``anchorfield(image, weights, threshold, *, channel_axis=-1)`` with an
(M, N, 3) image ((3, M, N) with ``channel_axis=0``, as in scikit-image) held
as a Dask array (``da.from_zarr(path)``, say), a zarr array or a NumPy array;
or ``anchorfield(plane0, plane1, plane2, weights, threshold)`` with three 2-D
Dask or NumPy planes. Likewise ``vigorfield``, ``vigorsheet``,
``moodcull(points, image, weights, threshold)`` and ``stillcull(points,
image, threshold)`` (which reads channel 2; a 2-D array is plane 2 itself).

``anchorfield``, ``vigorfield`` and ``vigorsheet`` return a lazy Dask array
whose every element is bit-identical to the whole-image call of the same name
in ``planestat``, whatever the chunking. ``stillcull`` and ``moodcull`` take a
point list as well and return the lazy flags of the whole call, in the
caller's order.

Planes may come from anywhere Dask reads: NumPy arrays, ``da.from_zarr`` (a
zarr store on disk, planes sliced from an M x N x 3 array with ``[:, :, k]``),
TIFF files through ``tifffile`` (``da.from_zarr(tifffile.imread(path,
aszarr=True))``). The results are lazy too: ``result.to_zarr(path)`` writes a
map chunk by chunk, so that neither the image nor the map is ever held whole
in memory.

Reading an image. Each task reads its chunk of all three channels once. Where
the image can be read by region (a NumPy array, a zarr array, or a Dask array
that reads its chunks straight from one: ``da.from_zarr``, ``da.from_array``
of a zarr array or a TIFF's zarr store), each task reads its own chunk with its
halo straight from the source, so that no halo travels between workers and a
classifier reads only the chunks that hold points. Any other Dask array (a
computed one, a rechunked or sliced one) gets its halos from the neighbouring
chunks through Dask (``map_overlap``). The planes of the three-plane form
always do. ``chunks=(rows, cols)`` sets the tasks' chunks of an image (by
default the source's chunks; a NumPy array is one chunk). A zarr chunk read by
region is checked before and after it is decoded: a chunk cut short, emptied
or damaged raises ``planestat:<fn>:damagedChunk`` naming the store and the
chunk. Each process keeps the chunks it decoded, each under what its store
held when it was read (a chunk file's stat, or a digest of the stored bytes),
so a graph computed again after its store was rewritten reads the new data.

How the maps stay exact: each chunk is computed with a halo of the map's
border (5 for anchorfield and vigorsheet, 10 for vigorfield) taken from its
neighbours, and no padding at the image's edges (``map_overlap`` with
``boundary='none'``). The map of a chunk with its halo fills its own border
with the map's fill value and evaluates every centre at least a border away
from the halo's edge; cropping the halo leaves exactly the chunk's elements:

- next to an inner chunk edge, the halo is the border, so every element whose
  window lies in the image is evaluated from the same pixels as in the whole
  image;
- at an image edge there is no halo, so the chunk map's own border is the
  image's border and holds the fill value, as in the whole-image call.

How the classifiers stay exact: see ``stillcull``.

Chunk sizes. Every chunk costs a task (tens of microseconds on the threaded
scheduler, about a millisecond on a distributed cluster) and a halo read
twice, so tiny chunks make the work vanish behind the overhead. Before
mapping, runs of neighbouring chunks are therefore merged along each axis
until each run is at least ``min_chunk`` (default 256) long; a shorter
remainder at the end of an axis stays as it is, so regular chunks stay
regular (and can be written to zarr). ``min_chunk=0`` keeps the chunks as
given. Chunks narrower than the halo are also merged with a neighbour (Dask's
``overlap`` rechunks so), and an axis held in one chunk needs no halo at all.
The result's chunks may therefore be coarser than the input's; no value
changes. Chunks of 512 to 2048 on a side suit most images: see the README.

Threads. Each task's call runs on ``threads`` threads, by default 1: the
scheduler's workers already use the cores, and more threads per task would
only oversubscribe them. ``threads=None`` takes the package's default
(PLANESTAT_THREADS, else every core). The work runs on whatever scheduler
computes the result: threads, processes or a ``distributed.Client`` (every
worker needs planestat installed). A script that starts a
``distributed.LocalCluster`` must do so under ``if __name__ == "__main__":``,
since its worker processes import the script again.

A pixel without a histogram bin raises the same ValueError as the whole-image
call, with the row and column in the whole image. For the maps, when several
chunks hold such pixels, the one reported is the first found by the chunk that
failed first, not necessarily the whole-image call's first; the classifiers
report exactly the whole call's pixel.

Input the whole call refuses is refused in its words, named as the caller gave
it: a masked array (NumPy's, or a Dask array of masked chunks) before the
graph is built (``maskedArray``); an int64 or uint64 pixel that no double
holds when computed (``inexactValue``), at its index in the caller's image or
plane. The maps read every pixel; the classifiers read only the chunks that
hold points (and stillcull channel 2 alone), so a value elsewhere, which the
whole call would refuse, goes unread.
"""

import collections
import functools
import inspect
import math
import numbers
import operator
import re
import reprlib
import sys
import threading
import uuid
import warnings

import dask
import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from .. import _docs, _planestat, _regions

__all__ = ["anchorfield", "vigorfield", "vigorsheet", "stillcull", "moodcull", "MIN_CHUNK"]


def __dir__():
    return sorted(__all__)


MIN_CHUNK = 256  # shortest chunk side mapped when neighbours can be merged

_PLANE_NAMES = ("plane 0", "plane 1", "plane 2")

# Each call's row of the core's table: its window radius and border, the
# planes it reads, its inputs. A ninth function's Dask form reads its own.
_CALLS = _planestat.calls

# The stored forms of the three-level maps, and how each stores a value:
# float32 holds -1, 0.5 and 1 as they are, int8 holds twice the value.
_MAP_FORMS = {np.dtype(np.float64): 1.0, np.dtype(np.float32): 1.0, np.dtype(np.int8): 2.0}


def _call(function, args, threads):
    if threads is None:
        return function(*args)
    return function(*args, threads=threads)


def _as_dask_plane(plane, input_number, name):
    if isinstance(plane, da.Array):
        return plane
    if isinstance(plane, np.ndarray):
        return da.from_array(plane, chunks=plane.shape or ())
    raise TypeError(f"input {input_number} ({name}) must be a dask or NumPy array, "
                    f"not {type(plane).__name__}")


def _input_error(function_name, reason, message):
    error = ValueError(message)
    error.identifier = f"planestat:{function_name}:{reason}"
    return error


def _type_error(function_name, reason, message):
    error = TypeError(message)
    error.identifier = f"planestat:{function_name}:{reason}"
    return error


def _refused_calls_named(function):
    """Decorator: a call that the function's signature refuses (a keyword it
    does not take, an argument missing or given twice, too many) raises
    TypeError in Python's words with the identifier planestat:<name>:nargin,
    as the whole call does."""
    name = function.__name__
    signature = inspect.signature(function)

    @functools.wraps(function)
    def call(*args, **keywords):
        try:
            return function(*args, **keywords)
        except TypeError as error:
            if hasattr(error, "identifier"):
                raise
            try:
                signature.bind(*args, **keywords)
            except TypeError:
                raise _type_error(name, "nargin", str(error)) from None
            raise

    return call


def _is_masked(array):
    """A NumPy masked array, or a Dask array whose chunks are masked arrays
    (as its meta says)."""
    if isinstance(array, da.Array):
        array = array._meta
    return isinstance(array, np.ma.MaskedArray)


def _empty_like(array, shape):
    """An array of no element of `array`'s dtype for the whole call's checks,
    masked when `array` is: the whole call then refuses it as it refuses
    `array` itself (maskedArray), before any graph is built."""
    empty = np.empty(shape, array.dtype)
    return np.ma.masked_array(empty) if _is_masked(array) else empty


def _checked_min_chunk(function_name, min_chunk):
    """min_chunk as an int of at least 0 (an int or any object with
    __index__; bools refused, as the whole call refuses them for threads)."""
    refusal = f"{function_name}: min_chunk must be an integer of at least 0"
    if isinstance(min_chunk, (bool, np.bool_)) or not hasattr(min_chunk, "__index__"):
        raise _type_error(function_name, "badMinChunk",
                          f"{refusal}, not {type(min_chunk).__name__}")
    value = operator.index(min_chunk)
    if value < 0:
        raise _input_error(function_name, "badMinChunk", f"{refusal}, not {value}")
    return value


def _unknown_size(array):
    """Whether a Dask array's chunk sizes are unknown (NaN), as after
    indexing by a lazy mask."""
    return isinstance(array, da.Array) and any(
        isinstance(size, float) and math.isnan(size) for sizes in array.chunks for size in sizes)


def _check_known_size(function_name, array, input_number, name):
    if _unknown_size(array):
        raise _input_error(function_name, "unknownChunks",
                           f"input {input_number} ({name}) of {function_name} has chunks of "
                           f"unknown size (shape {array.shape}); compute them first with "
                           f"compute_chunk_sizes()")


def _checked_chunks(function_name, chunks, shape, dtype):
    """The tasks' chunks of an image of `shape` (rows, cols), given in any
    form Dask's normalize_chunks reads, as two tuples of sizes, each at least
    1, that sum to each axis."""
    shown = reprlib.repr(chunks)
    if not isinstance(chunks, (numbers.Integral, str, tuple, list, dict)) \
            or isinstance(chunks, (bool, np.bool_)):
        raise _type_error(function_name, "badChunks",
                          f"{function_name}: chunks must be an integer or a tuple (rows, cols), "
                          f"not {type(chunks).__name__}")
    try:
        normal = da.core.normalize_chunks(chunks, shape, dtype=dtype)
    except MemoryError:
        raise
    except Exception as error:  # Dask's own word for chunks it cannot read
        normal, why = None, f" ({error})" if str(error) else ""
    else:
        why = ""
    if normal is None or len(normal) != 2 or any(
            not all(isinstance(size, numbers.Integral) and not isinstance(size, bool)
                    and size >= (1 if total else 0) for size in sizes) or sum(sizes) != total
            for sizes, total in zip(normal, shape)):
        raise _input_error(function_name, "badChunks",
                           f"{function_name}: chunks {shown} are not chunks (rows, cols) of a "
                           f"{shape[0]} x {shape[1]} image: each size an integer of at least "
                           f"1{why}")
    return tuple(tuple(int(size) for size in sizes) for sizes in normal)


def _check_plane_shapes(function_name, planes, numbers, names):
    """Every plane 2-D, of known size and of the first plane's shape."""
    for plane, number, name in zip(planes, numbers, names):
        _check_known_size(function_name, plane, number, name)
        if plane.ndim != 2:
            raise _input_error(function_name, "badShape",
                               f"input {number} ({name}) must be a 2-D array (rows x columns), "
                               f"not a {plane.ndim}-D array of shape {plane.shape}")
    rows, cols = planes[0].shape
    for plane, number, name in zip(planes[1:], numbers[1:], names[1:]):
        if plane.shape != planes[0].shape:
            raise _input_error(function_name, "shapeMismatch",
                               f"input {number} ({name}) is {plane.shape[0]} x {plane.shape[1]}, "
                               f"not the {rows} x {cols} of input {numbers[0]} ({names[0]})")


def _merged_chunks(chunks, minimum):
    """Runs of neighbouring chunks, each run closed once it is at least
    `minimum` long; a shorter remainder at the end stays as it is."""
    merged, run = [], 0
    for chunk in chunks:
        run += chunk
        if run >= minimum:
            merged.append(run)
            run = 0
    if run:
        merged.append(run)
    return tuple(merged)


def _halo_and_chunks(chunks, halo, minimum):
    """The halo of one axis and its chunks: merged to runs of at least
    `minimum`; no halo for an axis in one chunk (or too short for two chunks
    of a halo each); otherwise every chunk at least the halo long."""
    chunks = _merged_chunks(chunks, minimum)
    total = sum(chunks)
    if len(chunks) == 1 or total < 2 * halo:
        return 0, (total,)
    return halo, da.overlap.ensure_minimum_chunksize(halo, chunks)


def _starts(chunks):
    return np.concatenate(([0], np.cumsum(chunks)[:-1])).astype(np.int64).tolist()


def _whole_bad_pixel(error, row, col, where):
    """The bad-pixel error of the whole call, for a pixel at (row, col) in
    the whole image. `where` is (first_plane_input, channel_axis): planes
    numbered from that input (channel_axis None), or the channels of the
    image at that input."""
    first_input, channel_axis = where
    whole = ValueError(_planestat.bad_pixel_message(error.plane, first_input, row, col,
                                                    error.value, channel_axis=channel_axis))
    whole.identifier = error.identifier
    whole.plane, whole.row, whole.column, whole.value = error.plane, row, col, error.value
    return whole


def _is_bad_pixel(error):
    return getattr(error, "identifier", "").endswith(":badPixel")


# The errors a region's whole call raises for a plane as it reads it, before
# any window: a masked plane, a value no double holds.
_PLANE_READ_ERRORS = (":maskedArray", ":inexactValue")


def _is_plane_read_error(error):
    return getattr(error, "identifier", "").endswith(_PLANE_READ_ERRORS)


def _caller_input(name, where, plane):
    """The caller's input that holds plane `plane` (0 to 2), as (number,
    name), for `where` as _whole_bad_pixel reads it: the plane itself, or the
    image that holds it (named as the whole call's image form names it)."""
    first_input, channel_axis = where
    if channel_axis is None:
        return first_input + plane, f"plane {plane}"
    return first_input, _CALLS[name]["image_inputs"][first_input - 1]


def _in_callers_terms(error, origin, where):
    """A plane-read error of a region's whole call (maskedArray,
    inexactValue), as the whole call on the caller's arguments raises it:
    the input named as the caller gave it (`where`, as for
    _whole_bad_pixel), a value's index in the caller's array (the region
    starting at `origin`, (row, col), in the whole image). The region's call
    took the planes one by one, numbered as its plane form numbers them."""
    name = error.identifier.split(":")[1]
    kinds = _CALLS[name]["kinds"]
    plane_zero = 1 + next(k for k, kind in enumerate(kinds) if kind.endswith("plane"))
    text = str(error)
    match = re.search(r"\binput (\d+) \(", text)
    plane = int(match.group(1)) - plane_zero if match else -1
    if not 0 <= plane < 3:
        return error
    number, input_name = _caller_input(name, where, plane)
    text = re.sub(r"\binput \d+ \([^)]*\)", f"input {number} ({input_name})", text, count=1)
    attributes = dict(error.__dict__)
    index = attributes.get("index")
    if index is not None and len(index) == 2:
        row, col = index[0] + origin[0], index[1] + origin[1]
        index = (row, col) if where[1] is None else _with_axis(where[1], plane, (row, col))
        attributes["index"] = tuple(int(i) for i in index)
        text = re.sub(r" at \[[^\]]*\]", " at [" + ", ".join(map(str, index)) + "]", text,
                      count=1)
    whole = type(error)(text)
    whole.__dict__.update(attributes)
    return whole


def _plane_read_order(error):
    """Where the whole call reads a plane-read error's value (inputs in
    order, each array in NumPy's order): the earliest of several is its."""
    match = re.search(r"\binput (\d+) \(", str(error))
    return (int(match.group(1)) if match else 0, tuple(getattr(error, "index", ())))


def _planes_read(name):
    return _CALLS[name]["planes_read"]


def _whole_args(name, points, planes, weights, threshold):
    """The whole call's arguments, in its form with the planes one by one:
    `planes` are the planes it reads, in order; those it never reads are None."""
    planes = iter(planes)
    given = {"points": points, "weights": weights, "threshold": threshold}
    return tuple(next(planes) if kind == "plane" else None if kind == "unread plane"
                 else given[kind] for kind in _CALLS[name]["kinds"])


def _renumbering(name):
    """How the Dask call's plane form numbers the whole call's inputs (the
    planes one by one): its read planes in their place, the unread ones left
    out."""
    numbers, number = {}, 0
    for whole, kind in enumerate(_CALLS[name]["kinds"], start=1):
        if kind == "unread plane":
            continue
        number += 1
        numbers[whole] = number
    return numbers


def _renumbered(error, numbers):
    """An argument error of the whole call with its inputs named as in the
    Dask call: `numbers` maps a whole call's input number to the Dask call's,
    or to (number, name) where the Dask call names the input otherwise."""
    def renumber(match):
        number, name = int(match.group(1)), match.group(2)
        new = numbers.get(number, number)
        if isinstance(new, tuple):
            new, name = new
        return f"input {new} ({name})"
    text = re.sub(r"\binput (\d+) \(([^)]*)\)", renumber, str(error), count=1)
    renumbered = type(error)(text)
    renumbered.__dict__.update(error.__dict__)
    return renumbered


# --- Images: one array of three channels ---------------------------------------------


def _channel_axis(channel_axis):
    """channel_axis as 0, 1 or 2, once the whole call's checks have passed
    it (an integer from -3 to 2, as scikit-image takes it)."""
    return (operator.index(channel_axis) + 3) % 3


def _with_axis(axis, channel, spatial):
    """An index, chunks or depth of a 3-D image: `channel` at the channel
    axis, the two entries of `spatial` (rows, cols) at the others."""
    entries = list(spatial)
    entries.insert(axis, channel)
    return tuple(entries)


def _spatial(axis, entries):
    """The (rows, cols) entries of an image's shape or chunks."""
    return tuple(entry for k, entry in enumerate(entries) if k != axis)


def _empty_image(channel_axis, image):
    """An image with no pixel like `image` for the whole call's checks
    (_empty_like): 3 along a valid channel_axis (else the whole call refuses
    channel_axis first)."""
    shape = [0, 0, 0]
    try:
        axis = None if isinstance(channel_axis, bool) else operator.index(channel_axis)
    except TypeError:
        axis = None
    if axis is not None and -3 <= axis <= 2:
        shape[axis] = 3
    return _empty_like(image, tuple(shape))


def _whole_call_checks(name, before, image, after, channel_axis, threads):
    """The whole call's checks of every argument but the image's size, run
    by the whole call itself on an image of no pixel (nothing is read and
    nothing warns): a bad argument raises its exception, identifier and
    text. `before` and `after` are the arguments around the image."""
    getattr(_planestat, name)(*before, _empty_image(channel_axis, image), *after,
                              channel_axis=channel_axis, threads=threads)


def _image_array(name, image, before, after, channel_axis, threads):
    """A Dask, zarr or NumPy image as it is; anything else read as the whole
    call reads it: an array_like of real numbers becomes a NumPy array, and
    any other object raises the whole call's error for it."""
    if isinstance(image, da.Array) or _region_readable(image):
        return image
    try:
        array = np.asarray(image)
    except (TypeError, ValueError, OverflowError):
        array = None
    if array is None or array.dtype.kind not in "biuf":
        getattr(_planestat, name)(*before, image, *after, channel_axis=channel_axis,
                                  threads=threads)
        raise TypeError(f"the image must be a Dask, zarr or NumPy array, not "
                        f"{type(image).__name__}")
    return array


def _is_zarr_array(value):
    return type(value).__module__.startswith("zarr") and hasattr(value, "chunks") \
        and hasattr(value, "shape") and hasattr(value, "dtype")


def _region_readable(value):
    return isinstance(value, np.ndarray) or _is_zarr_array(value)


def _dask_source(image):
    """The NumPy or zarr array that a Dask array reads its chunks from
    unchanged (da.from_zarr, da.from_array of a zarr array, inline or not),
    else None."""
    layers = image.dask.layers
    original = "original-" + image.name
    if set(layers) == {image.name, original}:
        held = dict(layers[original]).get(original)
        if _region_readable(held) and held.shape == image.shape:
            return held
    if set(layers) == {image.name}:
        layer = layers[image.name]
        for argument, index in getattr(layer, "indices", ()):
            if index is None and _region_readable(argument) and argument.shape == image.shape:
                return argument
    return None


class _Image:
    """An image of three channels: its shape (rows, cols), dtype, channel
    axis, the tasks' chunks, and either a source that tasks read by region
    (`source`) or a 3-D Dask array (`array`)."""

    def __init__(self, function_name, image, channel_axis, chunks, input_number):
        axis = _channel_axis(channel_axis)
        _check_known_size(function_name, image, input_number, "image")
        shape = tuple(int(size) for size in image.shape)
        if function_name == "stillcull" and len(shape) != 3:
            # Neither a plane nor an image, in the whole call's words.
            raise _input_error(function_name, "badShape",
                               f"input {input_number} (plane 2) must be a 2-D array (rows x "
                               f"columns) or an image of 3 channels, not a {len(shape)}-D "
                               f"array of shape {shape}")
        if len(shape) != 3 or shape[axis] != 3:
            form = "(" + ", ".join(_with_axis(axis, "3", ("M", "N"))) + ")"
            raise _input_error(function_name, "badShape",
                               f"input {input_number} (image) of {function_name} must be an "
                               f"image of shape {form} for channel_axis="
                               f"{axis - 3 if axis == 2 else axis} "
                               f"({'(M, N, 3)' if axis == 0 else '(3, M, N)'} for channel_axis="
                               f"{-1 if axis == 0 else 0}), not a {len(shape)}-D array of "
                               f"shape {shape}")
        self.axis = axis
        self.dtype = np.dtype(image.dtype)
        self.rows, self.cols = _spatial(axis, shape)
        self.source = image if _region_readable(image) else _dask_source(image)
        self.array = image if isinstance(image, da.Array) else None
        if chunks is not None:
            self.chunks = _checked_chunks(function_name, chunks, (self.rows, self.cols),
                                          self.dtype)
        elif isinstance(image, da.Array):
            self.chunks = _spatial(axis, image.chunks)
        elif _is_zarr_array(image):
            self.chunks = da.core.normalize_chunks(_spatial(axis, image.chunks),
                                                   (self.rows, self.cols))
        else:
            self.chunks = ((self.rows,), (self.cols,))


def _planes_of(block, axis, channels):
    """The planes `channels` of a block read from the image."""
    return [block[_with_axis(axis, k, (slice(None), slice(None)))] for k in channels]


def _read_planes(source, axis, rows, cols, channels):
    """Planes `channels` of the region rows x cols (ranges), read straight
    from the source: all three channels in one read, or the one asked for.
    A zarr source's planes are valid until the thread's next read."""
    if isinstance(source, _regions.ZarrRegions):
        return source.planes(axis, rows, cols, channels)
    r = slice(*rows)
    c = slice(*cols)
    if len(channels) == 1:
        return [np.asarray(source[_with_axis(axis, channels[0], (r, c))])]
    block = np.asarray(source[_with_axis(axis, slice(None), (r, c))])
    return _planes_of(block, axis, channels)


def _halo_ranges(chunks, halo, size):
    """Each chunk's range [start, stop) and that range widened by the halo,
    clipped at the image's edges."""
    ranges = []
    start = 0
    for chunk in chunks:
        stop = start + chunk
        ranges.append(((start, stop), (max(0, start - halo), min(size, stop + halo))))
        start = stop
    return ranges


# --- Values that look scaled to 0..1 ------------------------------------------------
#
# The whole call warns (ValuesScaledWarning) once when every pixel it reads lies
# within [0, 1] and some are fractions. A chunk's call sees only its own region,
# so the tasks' calls never warn (_QuietScaled); instead the rule is the whole
# call's, applied once per call:
# - an image whose source is a NumPy array held in memory (_Image.source) is
#   scanned when the graph is built, over every pixel the whole call reads,
#   and the call warns then, once;
# - any other image (zarr, a computed Dask array) and the three-plane form
#   would need a full pass over a lazy image before computing; there each
#   process warns once per call instead, from the first task whose own pixels
#   read look scaled by the same rule (on a cluster, in the worker's log).

_quiet_lock = threading.Lock()
_quiet_tasks = 0
_quiet_filter = None
_warned_calls = collections.OrderedDict()  # calls that warned in this process (the last 1024)


class _QuietScaled:
    """While any task's call runs, its ValuesScaledWarning is ignored: one
    filter for this module's calls, added by the first task and removed by
    the last (warnings.catch_warnings is not safe across threads)."""

    def __enter__(self):
        global _quiet_tasks, _quiet_filter
        with _quiet_lock:
            if _quiet_tasks == 0:
                warnings.filterwarnings("ignore", category=_planestat.ValuesScaledWarning,
                                        module=re.escape(__name__) + r"\Z")
                _quiet_filter = warnings.filters[0]
            _quiet_tasks += 1

    def __exit__(self, *exc):
        global _quiet_tasks, _quiet_filter
        with _quiet_lock:
            _quiet_tasks -= 1
            if _quiet_tasks == 0:
                try:
                    warnings.filters.remove(_quiet_filter)
                except ValueError:  # the caller's catch_warnings restored the list already
                    pass
                mutated = getattr(warnings, "_filters_mutated", None)
                if mutated is not None:  # drop the registries' memory of the filter
                    mutated()
                _quiet_filter = None


def _scaled_message(name, which):
    """The whole call's warning text; `which` names the planes read."""
    return (f"{name}: every pixel read from {which} lies within [0, 1]: the values look scaled "
            f"to 0..1; the functions expect grey levels 0..255 (multiply by 255, or pass the "
            f"uint8 image).")


def _could_look_scaled(planes):
    """False for uint8 planes (grey levels by their class) and for integer
    and bool planes (they hold no fractions)."""
    dtypes = [np.dtype(p.dtype) for p in planes]
    return not any(d == np.uint8 for d in dtypes) and any(d.kind == "f" for d in dtypes)


def _look_scaled(planes, select):
    """The whole call's rule on the pixels `select` (an index or a mask) of
    the planes: every one within [0, 1], some fractions; never for uint8
    planes (grey levels by their class), nor when no pixel is read."""
    if not _could_look_scaled(planes):
        return False
    fraction = False
    for plane in planes:
        pixels = np.asarray(plane)[select]
        if pixels.size == 0:
            return False
        if not bool(np.all((pixels >= 0) & (pixels <= 1))):
            return False
        fraction = fraction or bool(np.any((pixels != 0) & (pixels != 1)))
    return fraction


def _map_read_area(name, rows, cols):
    """The pixels a rows x cols map reads (None when no window is evaluated)."""
    border, radius = _CALLS[name]["border"], _CALLS[name]["radius"]
    if rows <= 2 * border or cols <= 2 * border:
        return None
    first = border - radius
    return (slice(first, rows - first), slice(first, cols - first))


def _windows_mask(x, y, radius, rows, cols):
    """The pixels the windows centred on (x, y) read (all fit the image):
    +1 at each window's top-left and bottom-right outer corners, -1 at the
    other two, summed over rows and columns."""
    size = (rows + 1) * (cols + 1)

    def corners(dy, dx):
        return (y.astype(np.int64) + dy) * (cols + 1) + (x + dx)

    low, high = -radius, radius + 1
    added = np.bincount(np.concatenate((corners(low, low), corners(high, high))),
                        minlength=size)
    removed = np.bincount(np.concatenate((corners(low, high), corners(high, low))),
                          minlength=size)
    corners_sum = (added - removed).reshape(rows + 1, cols + 1)
    return corners_sum.cumsum(axis=0).cumsum(axis=1)[:rows, :cols] > 0


def _windows_read(planes, x, y, radius):
    """The pixels of `planes` that the windows centred on (x, y) read, for
    _warn_scaled_once: None, without building the mask, when a centre pixel
    (read by its own window) already lies outside [0, 1]."""
    for plane in planes:
        centres = np.asarray(plane)[y, x]
        if not bool(np.all((centres >= 0) & (centres <= 1))):
            return None
    return _windows_mask(x, y, radius, *planes[0].shape)


def _warn_scaled_now(message):
    """Warns at the first caller outside this module, as the whole call warns
    at its caller."""
    level, frame = 1, sys._getframe(0)
    while frame is not None and frame.f_globals.get("__name__") == __name__:
        level, frame = level + 1, frame.f_back
    warnings.warn(message, _planestat.ValuesScaledWarning, stacklevel=level)


def _warn_scaled_once(scaled, planes, select):
    """In a task: warn once per call and process (`scaled` is the call's
    (token, message), or None when the graph's builder decided) if the
    pixels this task read look scaled. `select` may be a function that gives
    them, called only when the planes' class could look scaled."""
    if scaled is None or select is None or not _could_look_scaled(planes):
        return
    if callable(select):
        select = select()
        if select is None:
            return
    token, message = scaled
    with _quiet_lock:
        if token in _warned_calls:
            return
    if not _look_scaled(planes, select):
        return
    with _quiet_lock:
        if token in _warned_calls:
            return
        _warned_calls[token] = True
        while len(_warned_calls) > 1024:
            _warned_calls.popitem(last=False)
    # Named as the package's, so that the tasks' filter leaves it alone.
    warnings.warn_explicit(message, _planestat.ValuesScaledWarning, __file__, 0,
                           module="planestat")


def _per_task_scaled(name, which):
    return (uuid.uuid4().hex, _scaled_message(name, which))


def _scaled_at_build(image, which, name, channels, select):
    """For an image held in memory: warn now if the pixels the whole call
    reads (`select()`, of `channels`) look scaled, and the tasks need not
    look (None). Otherwise the tasks' (token, message)."""
    if not isinstance(image.source, np.ndarray):
        return _per_task_scaled(name, which)
    planes = _planes_of(np.asarray(image.source), image.axis, channels)
    if not _could_look_scaled(planes):
        return None
    area = select()
    if area is not None and _look_scaled(planes, area):
        _warn_scaled_now(_scaled_message(name, which))
    return None


# --- The maps -----------------------------------------------------------------------


def _map_of(name, planes, origin, weights, threshold, threads, scale, dtype, where=(1, None),
            scaled=None):
    """The whole-image call on the planes of one region, in the stored form.
    A bad pixel, a masked plane or a value no double holds is reported as
    the whole call on the caller's arguments reports it: at its place in the
    whole image (the region starts at `origin`), named as `where` says
    (_whole_bad_pixel, _in_callers_terms); values that look scaled warn as
    `scaled` says (_warn_scaled_once)."""
    try:
        with _QuietScaled():
            result = _call(getattr(_planestat, name),
                           _whole_args(name, None, planes, weights, threshold), threads)
    except (TypeError, ValueError) as error:
        if _is_bad_pixel(error):
            raise _whole_bad_pixel(error, error.row + origin[0], error.column + origin[1],
                                   where) from None
        if _is_plane_read_error(error):
            raise _in_callers_terms(error, origin, where) from None
        raise
    _warn_scaled_once(scaled, planes, _map_read_area(name, *planes[0].shape))
    if scale != 1.0:
        result = result * scale  # exact: doubling -1, 0.5 and 1
    return result.astype(dtype, copy=False)


def _map_block(name, row_starts, col_starts, halos, weights, threshold, threads, scale, dtype,
               scaled, *blocks, block_id=None):
    """One chunk's map with its halo (map_overlap crops the halo): the
    whole-image call on the block (by name, so that the task pickles for
    other processes)."""
    i, j = block_id
    origin = (row_starts[i] - (halos[0] if i > 0 else 0),
              col_starts[j] - (halos[1] if j > 0 else 0))
    return _map_of(name, blocks, origin, weights, threshold, threads, scale, dtype,
                   scaled=scaled)


def _map_region(name, source, axis, rows, cols, crop, weights, threshold, threads, scale, dtype,
                scaled):
    """One chunk's map from its region with halo read from the source,
    cropped to the chunk."""
    planes = _read_planes(source, axis, rows, cols, _planes_read(name))
    result = _map_of(name, planes, (rows[0], cols[0]), weights, threshold, threads, scale, dtype,
                     (1, axis), scaled)
    return result[crop]


def _map_image_block(name, halos, row_chunks, col_chunks, axis, weights, threshold, threads,
                     scale, dtype, scaled, block, block_id=None):
    """One chunk's map from a block of all three channels with its halo
    (from Dask's overlap), cropped to the chunk."""
    i, j = block_id if len(block_id) == 2 else _spatial(axis, block_id)
    top = halos[0] if i > 0 else 0
    left = halos[1] if j > 0 else 0
    origin = (sum(row_chunks[:i]) - top, sum(col_chunks[:j]) - left)
    planes = _planes_of(block, axis, _planes_read(name))
    result = _map_of(name, planes, origin, weights, threshold, threads, scale, dtype, (1, axis),
                     scaled)
    return result[top:top + row_chunks[i], left:left + col_chunks[j]]


def _map_form(name, out_dtype):
    try:
        dtype = np.dtype(out_dtype)
    except TypeError:
        error = TypeError(f"{name}: out_dtype must be float64, float32 or int8, not "
                          f"{type(out_dtype).__name__}")
        error.identifier = f"planestat:{name}:badOutDtype"
        raise error from None
    if dtype not in _MAP_FORMS:
        raise _input_error(name, "badOutDtype",
                           f"{name}: out_dtype must be float64, float32 or int8, not {dtype}")
    return dtype, _MAP_FORMS[dtype]


def _over_chunks(name, plane0, plane1, plane2, weights, threshold, threads, min_chunk,
                 out_dtype=np.float64):
    function = getattr(_planestat, name)
    dtype, scale = _map_form(name, out_dtype)
    min_chunk = _checked_min_chunk(name, min_chunk)
    planes = [_as_dask_plane(p, n, _PLANE_NAMES[n - 1])
              for n, p in enumerate((plane0, plane1, plane2), start=1)]
    # The whole-image call's checks of classes, weights, threshold and threads
    # (by the function itself, on empty planes of the planes' dtypes), then shapes.
    function(*(_empty_like(p, (0, 0)) for p in planes), weights, threshold, threads=threads)
    _check_plane_shapes(name, planes, (1, 2, 3), _PLANE_NAMES)
    border = _CALLS[name]["border"]
    row_halo, row_chunks = _halo_and_chunks(planes[0].chunks[0], border, min_chunk)
    col_halo, col_chunks = _halo_and_chunks(planes[0].chunks[1], border, min_chunk)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    block = functools.partial(_map_block, name, _starts(row_chunks), _starts(col_chunks),
                              (row_halo, col_halo), weights, threshold, threads, scale, dtype,
                              _per_task_scaled(name, "inputs 1 to 3"))
    return da.map_overlap(block, *planes, depth={0: row_halo, 1: col_halo}, boundary="none",
                          trim=True, align_arrays=False, allow_rechunk=False, dtype=dtype,
                          meta=np.empty((0, 0), dtype))


def _map_image(name, image, weights, threshold, threads, min_chunk, out_dtype, channel_axis,
               chunks):
    dtype, scale = _map_form(name, out_dtype)
    min_chunk = _checked_min_chunk(name, min_chunk)
    channel_axis = -1 if channel_axis is None else channel_axis
    image = _image_array(name, image, (), (weights, threshold), channel_axis, threads)
    _whole_call_checks(name, (), image, (weights, threshold), channel_axis, threads)
    image = _Image(name, image, channel_axis, chunks, 1)
    border = _CALLS[name]["border"]
    row_chunks = _merged_chunks(image.chunks[0], min_chunk)
    col_chunks = _merged_chunks(image.chunks[1], min_chunk)
    meta = np.empty((0, 0), dtype)
    if image.source is None:
        return _map_dask_image(name, image, border, min_chunk, weights, threshold, threads,
                               scale, dtype)
    # A fresh name per call: a store rewritten between two calls is read afresh.
    token = tokenize(name, id(image.source), image.axis, row_chunks, col_chunks, weights,
                     threshold, threads, dtype, uuid.uuid4().hex)
    out = f"planestat-{name}-{token}"
    layer = {}
    scaled = _scaled_at_build(image, "input 1 (image)", name, (0, 1, 2),
                              lambda: _map_read_area(name, image.rows, image.cols))
    if isinstance(image.source, np.ndarray):
        # Held once in the graph; the tasks slice it.
        source = f"planestat-image-{token}"
        layer[source] = image.source
    else:
        # A zarr array: small to pickle, read by each task through its cache.
        source = _regions.ZarrRegions(image.source, _regions.cache_limit(image.source),
                                          name)
    row_ranges = _halo_ranges(row_chunks, border, image.rows)
    col_ranges = _halo_ranges(col_chunks, border, image.cols)
    for i, (rows, read_rows) in enumerate(row_ranges):
        for j, (cols, read_cols) in enumerate(col_ranges):
            crop = (slice(rows[0] - read_rows[0], rows[1] - read_rows[0]),
                    slice(cols[0] - read_cols[0], cols[1] - read_cols[0]))
            layer[(out, i, j)] = (_map_region, name, source, image.axis, read_rows, read_cols,
                                  crop, weights, threshold, threads, scale, dtype, scaled)
    graph = HighLevelGraph({out: layer}, {out: set()})
    return da.Array(graph, out, (row_chunks, col_chunks), meta=meta)


def _map_dask_image(name, image, border, min_chunk, weights, threshold, threads, scale, dtype):
    """The map of a Dask image that cannot be read by region: one overlap of
    all three channels (each chunk read once), halos from the neighbours."""
    row_halo, row_chunks = _halo_and_chunks(image.chunks[0], border, min_chunk)
    col_halo, col_chunks = _halo_and_chunks(image.chunks[1], border, min_chunk)
    array = image.array.rechunk(_with_axis(image.axis, (3,), (row_chunks, col_chunks)))
    depth = dict(enumerate(_with_axis(image.axis, 0, (row_halo, col_halo))))
    halved = da.overlap.overlap(array, depth=depth, boundary="none")
    block = functools.partial(_map_image_block, name, (row_halo, col_halo), row_chunks,
                              col_chunks, image.axis, weights, threshold, threads, scale, dtype,
                              _per_task_scaled(name, "input 1 (image)"))
    return da.map_blocks(block, halved, drop_axis=image.axis, chunks=(row_chunks, col_chunks),
                         dtype=dtype, meta=np.empty((0, 0), dtype))


def _map_call(name, args, keywords):
    """The image form (3 positional arguments) or the planes form (5)."""
    if len(args) == 3:
        return _map_image(name, *args, **keywords)
    if len(args) == 5:
        if keywords.pop("channel_axis") is not None or keywords.pop("chunks") is not None:
            raise _type_error(name, "imageFormOption",
                              f"{name}: channel_axis and chunks belong to the image form "
                              f"{name}(image, weights, threshold)")
        return _over_chunks(name, *args, keywords["threads"], keywords["min_chunk"],
                            keywords["out_dtype"])
    raise _planestat.argument_count_error(name, len(args))  # the whole call's words


def _map_keywords(out_dtype, threads, min_chunk, channel_axis, chunks):
    return {"out_dtype": out_dtype, "threads": threads, "min_chunk": min_chunk,
            "channel_axis": channel_axis, "chunks": chunks}


@_refused_calls_named
def anchorfield(*args, out_dtype=np.float64, threads=1, min_chunk=MIN_CHUNK, channel_axis=None,
                chunks=None):
    """anchorfield(image, weights, threshold, *, channel_axis=-1, chunks=None, out_dtype=np.float64, threads=1, min_chunk=256)

    planestat.anchorfield over a large image, chunk by chunk, lazily.

    %(dask_map_result)s
    whatever the chunking: each chunk is mapped with a halo of 5 (the map's
    border), see the module's help. The three planes may also be given one
    by one: ``anchorfield(plane0, plane1, plane2, weights, threshold, *,
    out_dtype=np.float64, threads=1, min_chunk=256)``, three 2-D Dask or
    NumPy arrays of one shape; the count of positional arguments tells the
    forms apart, and both give the same bits.

    Parameters
    ----------
    image : dask.array.Array, zarr array or ndarray, shape (M, N, 3)
        The three planes as the channels of one image ((3, M, N) with
        ``channel_axis=0``), grey levels of one real dtype (uint8, float64,
        ...), for example ``da.from_zarr(path)``. Each chunk of all three
        channels is read once; where the image can be read by region (a
        NumPy or zarr array, or a Dask array that reads its chunks straight
        from one, such as ``da.from_zarr``), each task reads its chunk and
        its halo straight from the source.
    %(weights)s
    %(alike_threshold)s
    channel_axis : {-1, 0}, optional
        The axis of `image` that holds the three channels: -1 (the default)
        for (M, N, 3), 0 for (3, M, N). Image form only.
    chunks : int or tuple, optional
        The tasks' chunks (rows, cols) of the image, in any form Dask's
        ``normalize_chunks`` reads. By default the source's chunks (a NumPy
        array is one chunk). Image form only.
    out_dtype : {np.float64, np.float32, np.int8}, optional
        The stored form of the values -1, 0.5 and 1, each exact: float64 (the
        default), float32 (the same values in 4 bytes) or int8 (twice the
        value, -2, 1 and 2, in 1 byte: divide by 2 to read it back).
    threads : int or None, optional
        The threads of each task's call, by default 1: the scheduler's
        workers already use the cores. None takes the package's default
        (PLANESTAT_THREADS, else every core). No value depends on it.
    min_chunk : int, optional
        Runs of neighbouring chunks shorter than this (default
        ``MIN_CHUNK``, 256) are merged along each axis before mapping; 0
        keeps the chunks as given. No value depends on it.

    Returns
    -------
    A : dask.array.Array, shape (M, N), dtype `out_dtype`
        The lazy map: ``A.compute()`` gives the whole call's values,
        ``A.to_zarr(path)`` writes them chunk by chunk. Its chunks may be
        coarser than the input's (see `min_chunk`).

    Raises
    ------
    TypeError
        `image` not an array of real numbers, `channel_axis` or `threads`
        not an integer, weights or threshold of a wrong type (the whole
        call's ``planestat:anchorfield:<reason>`` errors, word for word; the
        inputs numbered as in this call); a plane not a Dask or NumPy array;
        a masked image or plane (``maskedArray``), NumPy's or a Dask array
        of masked chunks, refused before the graph is built; `out_dtype` not
        a dtype; neither 3 nor 5 positional arguments, or a keyword it does
        not take (``nargin``); `channel_axis` or `chunks` with the three planes
        (``imageFormOption``); `chunks` not an integer, string or tuple, or
        `min_chunk` not an integer (``badChunks``, ``badMinChunk``).
    ValueError
        ``badShape``: the image is not (M, N, 3) along `channel_axis`, or a
        plane is not 2-D; ``shapeMismatch``: the planes' shapes differ; the
        whole call's errors for weights and threshold, `channel_axis` out of
        -3..2 (``badChannelAxis``) and `threads` below 1 (``badThreads``);
        `out_dtype` not one of the three forms (``badOutDtype``); `chunks`
        that Dask cannot read or that give a chunk of no pixel
        (``badChunks``); `min_chunk` below 0 (``badMinChunk``); a Dask array
        whose chunk sizes are unknown (``unknownChunks``: call its
        ``compute_chunk_sizes()`` first). When computed: ``damagedChunk``, a
        chunk of a zarr store cut short, emptied or otherwise damaged, named
        with the store's path and the chunk's key; ``inexactValue``, an int64
        or uint64 pixel that no double holds, at its index in the whole image
        or plane, as the whole call names it; ``badPixel``, a pixel
        without a histogram bin, named as
        the whole call names it, by its index in the whole image ("image
        (input 1) holds NaN at [300, 200, 2]; ...", or "plane 2 (input 3)
        holds NaN at [300, 200]; ..." for the three planes). When several
        chunks hold such pixels, the one reported is the first found by the
        chunk that failed first, not necessarily the whole call's first.

    Warns
    -----
    ValuesScaledWarning
        Once per call, when every pixel the whole call reads lies within
        [0, 1] and some are fractions: for a NumPy image when the graph is
        built; for a lazy one (zarr, other Dask arrays, the three planes)
        when computed, from the first task whose own pixels look so, once
        per process that runs tasks.

    See Also
    --------
    planestat.anchorfield : the whole-image call, and what the map means.
    vigorfield, vigorsheet

    Notes
    -----
    The work runs on whatever scheduler computes the result: threads,
    processes or a ``distributed.Client`` (every worker needs planestat
    installed). Chunks of 512 to 2048 on a side suit most images; every
    chunk costs a task, and tiny chunks make the work vanish behind the
    overhead.

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import planestat.dask
    >>> I = np.random.default_rng(0).integers(0, 256, (600, 500, 3), dtype=np.uint8)
    >>> image = da.from_array(I, chunks=(256, 256, 3))
    >>> A = planestat.dask.anchorfield(image, [1/3, 1/3, 1/3], 0.3)
    >>> A.chunks                            # the last 88 and 244 stay as they are
    ((256, 256, 88), (256, 244))
    >>> whole = planestat.anchorfield(I, [1/3, 1/3, 1/3], 0.3)
    >>> np.array_equal(A.compute(), whole)
    True
    >>> A8 = planestat.dask.anchorfield(image, [1/3, 1/3, 1/3], 0.3, out_dtype=np.int8)
    >>> np.array_equal(A8.compute() / 2, whole)
    True
    """
    return _map_call("anchorfield", args,
                     _map_keywords(out_dtype, threads, min_chunk, channel_axis, chunks))


@_refused_calls_named
def vigorfield(*args, out_dtype=np.float64, threads=1, min_chunk=MIN_CHUNK, channel_axis=None,
               chunks=None):
    """vigorfield(image, weights, threshold, *, channel_axis=-1, chunks=None, out_dtype=np.float64, threads=1, min_chunk=256)

    planestat.vigorfield over a large image, chunk by chunk, lazily.

    %(dask_map_result)s
    whatever the chunking: each chunk is mapped with a halo of 10 (the map's
    border). The three planes may also be given one by one:
    ``vigorfield(plane0, plane1, plane2, weights, threshold, *,
    out_dtype=np.float64, threads=1, min_chunk=256)``, as for
    `anchorfield`.

    Parameters
    ----------
    %(dask_map_inputs)s
    out_dtype : {np.float64, np.float32, np.int8}, optional
        The stored form of the values 0.5 and 1, each exact: float64 (the
        default), float32 or int8 (twice the value, 1 and 2: divide by 2 to
        read it back).
    %(dask_task_options)s

    Returns
    -------
    V : dask.array.Array, shape (M, N), dtype `out_dtype`
        The lazy map, every element 0.5 or 1 (1 and 2 as int8).

    %(dask_map_raises)s

    Examples
    --------
    A (3, M, N) image of one chunk, mapped in tasks of 256 x 256 pixels:

    >>> import dask.array as da
    >>> import numpy as np
    >>> import planestat.dask
    >>> I = np.random.default_rng(1).integers(0, 256, (3, 400, 300), dtype=np.uint8)
    >>> V = planestat.dask.vigorfield(da.from_array(I), [1/3, 1/3, 1/3], 0.3, channel_axis=0,
    ...                               chunks=256)
    >>> whole = planestat.vigorfield(I, [1/3, 1/3, 1/3], 0.3, channel_axis=0)
    >>> np.array_equal(V.compute(), whole)
    True
    """
    return _map_call("vigorfield", args,
                     _map_keywords(out_dtype, threads, min_chunk, channel_axis, chunks))


@_refused_calls_named
def vigorsheet(*args, threads=1, min_chunk=MIN_CHUNK, channel_axis=None, chunks=None):
    """vigorsheet(image, weights, threshold, *, channel_axis=-1, chunks=None, threads=1, min_chunk=256)

    planestat.vigorsheet over a large image, chunk by chunk, lazily.

    Returns a lazy float64 Dask array whose every element is bit-identical
    to the whole-image call ``planestat.vigorsheet(image, weights,
    threshold)``, whatever the chunking: each chunk is mapped with a halo of
    5 (the map's border). The three planes may also be given one by one:
    ``vigorsheet(plane0, plane1, plane2, weights, threshold, *, threads=1,
    min_chunk=256)``, as for `anchorfield`. Its scores take every double
    value, so it has no smaller stored form (no `out_dtype`).

    Parameters
    ----------
    %(dask_map_inputs)s
    %(dask_task_options)s

    Returns
    -------
    S : dask.array.Array of float64, shape (M, N)
        The lazy score map.

    %(dask_map_raises)s

    Examples
    --------
    The three planes one by one, each a Dask array:

    >>> import dask.array as da
    >>> import numpy as np
    >>> import planestat.dask
    >>> rng = np.random.default_rng(2)
    >>> planes = [rng.integers(0, 256, (400, 300), dtype=np.uint8) for _ in range(3)]
    >>> S = planestat.dask.vigorsheet(*[da.from_array(p, chunks=256) for p in planes],
    ...                               [1, 1, 1], 2.5)
    >>> S.dtype, S.shape
    (dtype('float64'), (400, 300))
    >>> np.array_equal(S.compute(), planestat.vigorsheet(*planes, [1, 1, 1], 2.5))
    True
    """
    return _map_call("vigorsheet", args,
                     _map_keywords(np.float64, threads, min_chunk, channel_axis, chunks))


# --- The classifiers ------------------------------------------------------------------


def _points_array(points):
    if isinstance(points, da.Array):
        points = points.compute()
    return points


def _fitting_windows(points, radius, rows, cols):
    """Which points' windows lie wholly in a rows x cols image, and their
    truncated [x, y] (as the whole call reads them: toward zero; NaN,
    infinite and huge coordinates never fit)."""
    with np.errstate(invalid="ignore"):
        x = np.trunc(points[:, 0])
        y = np.trunc(points[:, 1])
        fits = (x >= radius) & (x + radius < cols) & (y >= radius) & (y + radius < rows)
    return fits, x[fits].astype(np.int64), y[fits].astype(np.int64)


def _judge(name, radius, weights, threshold, threads, scaled, x, y, planes):
    """The whole call on one chunk with its halo, for the points of that
    chunk (block coordinates, in the caller's order). Returns the flags, or
    (k, error) for the first point k whose window holds a pixel without a bin
    and that pixel's error (block coordinates); or (None, error) for a masked
    plane or a value no double holds, which the whole call finds before any
    window. Values that look scaled warn as `scaled` says
    (_warn_scaled_once)."""
    points = np.column_stack((x, y)).astype(np.float64)
    args = _whole_args(name, points, planes, weights, threshold)
    try:
        with _QuietScaled():
            flags = _call(getattr(_planestat, name), args, threads)
    except (TypeError, ValueError) as error:
        if _is_plane_read_error(error):
            return None, error
        if not _is_bad_pixel(error):
            raise
        # The whole call stops at its first bad point and reports that
        # window's first bad pixel; no earlier point's window holds the pixel
        # (else that point would be bad), so the first window that does is
        # the bad point's.
        holds = ((np.abs(x - error.column) <= radius) & (np.abs(y - error.row) <= radius))
        return int(np.flatnonzero(holds)[0]), error
    if scaled is not None:
        read = planes[-1:] if name == "stillcull" else planes
        _warn_scaled_once(scaled, read, lambda: _windows_read(read, x, y, radius))
    return flags


def _classify_block(name, radius, weights, threshold, threads, scaled, x, y, *blocks):
    """_judge on planes handed over by Dask."""
    return _judge(name, radius, weights, threshold, threads, scaled, x, y, blocks)


def _classify_region(name, radius, weights, threshold, threads, scaled, x, y, source, axis,
                     rows, cols):
    """_judge on a region read straight from the source (only channel 2 for
    stillcull)."""
    channels = _planes_read(name)
    return _judge(name, radius, weights, threshold, threads, scaled, x, y,
                  _read_planes(source, axis, rows, cols, channels))


def _gather_flags(count, order, splits, offsets, where, *results):
    """The flags in the caller's order: 2 for every point whose window leaves
    the image, each chunk's flags for its points; or the whole call's error:
    a masked plane or a value no double holds first (the whole call finds
    them before any window; of several, the one it reads first), else the
    earliest bad point of all chunks (its pixel named as `where` says:
    _whole_bad_pixel)."""
    groups = np.split(order, splits)
    first, read_errors = None, []
    for group, (row0, col0), result in zip(groups, offsets, results):
        if isinstance(result, tuple):
            k, error = result
            if k is None:
                read_errors.append(_in_callers_terms(error, (row0, col0), where))
            elif first is None or group[k] < first[0]:
                first = (group[k], error, row0, col0)
    if read_errors:
        raise min(read_errors, key=_plane_read_order)
    if first is not None:
        _, error, row0, col0 = first
        raise _whole_bad_pixel(error, error.row + row0, error.column + col0, where)
    flags = np.full(count, 2.0)
    for group, result in zip(groups, results):
        flags[group] = result
    return flags


def _checked_points(name, points, planes, weights, threshold, renumber, threads=None):
    """The whole call's checks of points, classes, weights and threshold, on
    empty planes like `planes` (no window fits, so nothing is read and
    nothing warns); the points as an (n, 2) float64 array."""
    points = _points_array(points)
    empties = [_empty_like(p, (0, 0)) for p in planes]
    check_args = _whole_args(name, points, empties, weights, threshold)
    try:
        getattr(_planestat, name)(*check_args, threads=threads)
    except (TypeError, ValueError) as error:
        raise _renumbered(error, renumber) from None
    return np.asarray(points, dtype=np.float64).reshape(-1, 2)


def _points_by_chunk(points, radius, rows, cols, row_chunks, col_chunks):
    """The points whose windows fit, grouped by the chunk that holds them (in
    the caller's order within each chunk): (i, j, x, y) per chunk that holds
    points, and the order and splits that put the groups' flags back."""
    fits, x, y = _fitting_windows(points, radius, rows, cols)
    row_starts, col_starts = _starts(row_chunks), _starts(col_chunks)
    index = np.flatnonzero(fits)
    chunk_row = np.searchsorted(row_starts, y, side="right") - 1
    chunk_col = np.searchsorted(col_starts, x, side="right") - 1
    chunk = chunk_row * len(col_chunks) + chunk_col
    by_chunk = np.argsort(chunk, kind="stable")
    chunk_ids, firsts = np.unique(chunk[by_chunk], return_index=True)
    splits = firsts[1:]
    groups = []
    for chunk_id, part in zip(chunk_ids, np.split(by_chunk, splits)):
        i, j = divmod(int(chunk_id), len(col_chunks))
        groups.append((i, j, x[part], y[part]))
    # The order in 4 bytes a point where it fits: it travels in the graph.
    order = index[by_chunk]
    if len(points) < 2**31:
        order = order.astype(np.int32)
    return groups, order, splits


def _flags_of(name, count, tasks, offsets, order, splits, where=(2, None)):
    """The lazy flags gathered from the chunks' tasks."""
    flags = dask.delayed(_gather_flags, pure=True)(count, order, splits, offsets, where, *tasks)
    return da.from_delayed(flags, shape=(count,), dtype=np.float64,
                           meta=np.empty((0,), np.float64))


def _no_fitting_window(count):
    return da.from_array(np.full(count, 2.0), chunks=max(count, 1))


def _block_coordinates(x, y, row0, col0):
    # Block coordinates fit in 32 bits: a chunk is far smaller than 2**31.
    return (x - col0).astype(np.int32), (y - row0).astype(np.int32)


def _classify(name, points, planes, weights, threshold, threads, min_chunk):
    min_chunk = _checked_min_chunk(name, min_chunk)
    # The planes read: the whole call's inputs, and the Dask call's numbers.
    renumber = _renumbering(name)
    call = _CALLS[name]
    plane_inputs = [k for k, kind in enumerate(call["kinds"], start=1) if kind == "plane"]
    names = [call["inputs"][k - 1] for k in plane_inputs]
    dask_numbers = [renumber[k] for k in plane_inputs]
    planes = [_as_dask_plane(p, n, m) for p, n, m in zip(planes, dask_numbers, names)]
    points = _checked_points(name, points, planes, weights, threshold, renumber, threads)
    _check_plane_shapes(name, planes, dask_numbers, names)
    count = points.shape[0]
    radius = _CALLS[name]["radius"]
    rows, cols = planes[0].shape
    row_halo, row_chunks = _halo_and_chunks(planes[0].chunks[0], radius, min_chunk)
    col_halo, col_chunks = _halo_and_chunks(planes[0].chunks[1], radius, min_chunk)
    groups, order, splits = _points_by_chunk(points, radius, rows, cols, row_chunks, col_chunks)
    if not groups:
        return _no_fitting_window(count)
    row_starts, col_starts = _starts(row_chunks), _starts(col_chunks)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    halved = [da.overlap.overlap(p, depth={0: row_halo, 1: col_halo}, boundary="none").to_delayed()
              for p in planes]
    which = "input 2 (plane 2)" if name == "stillcull" else "inputs 2 to 4"
    block = functools.partial(_classify_block, name, radius, weights, threshold, threads,
                              _per_task_scaled(name, which))
    tasks, offsets = [], []
    for i, j, x, y in groups:
        row0 = row_starts[i] - (row_halo if i > 0 else 0)
        col0 = col_starts[j] - (col_halo if j > 0 else 0)
        offsets.append((row0, col0))
        tasks.append(dask.delayed(block, pure=True)(*_block_coordinates(x, y, row0, col0),
                                                    *(h[i, j] for h in halved)))
    return _flags_of(name, count, tasks, offsets, order, splits, _planes_where(name))


def _planes_where(name):
    """`where` (_whole_bad_pixel) of a classifier's plane form: plane p is
    the Dask call's input first + p (plane 2 alone is stillcull's input 2)."""
    plane_inputs = [k for k, kind in enumerate(_CALLS[name]["kinds"], start=1) if kind == "plane"]
    return _renumbering(name)[plane_inputs[0]] - _planes_read(name)[0], None


def _classify_image(name, points, image, weights, threshold, threads, min_chunk, channel_axis,
                    chunks):
    min_chunk = _checked_min_chunk(name, min_chunk)
    channel_axis = -1 if channel_axis is None else channel_axis
    points = _points_array(points)
    after = (threshold,) if name == "stillcull" else (weights, threshold)
    image = _image_array(name, image, (points,), after, channel_axis, threads)
    _whole_call_checks(name, (points,), image, after, channel_axis, threads)
    image = _Image(name, image, channel_axis, chunks, 2)
    points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    count = points.shape[0]
    radius = _CALLS[name]["radius"]
    if image.source is None:
        return _classify_dask_image(name, points, image, radius, weights, threshold, threads,
                                    min_chunk)
    row_chunks = _merged_chunks(image.chunks[0], min_chunk)
    col_chunks = _merged_chunks(image.chunks[1], min_chunk)
    groups, order, splits = _points_by_chunk(points, radius, image.rows, image.cols,
                                             row_chunks, col_chunks)
    if not groups:
        return _no_fitting_window(count)
    # The tasks are named by their chunk's (i, j): Dask then runs them in
    # row-major order and hands runs of neighbouring chunks to one worker, so
    # that each worker reads (and decompresses) chunks near each other.
    token = tokenize(name, id(image.source), image.axis, row_chunks, col_chunks, weights,
                     threshold, threads, order, splits, uuid.uuid4().hex)
    task_name = f"planestat-{name}-{token}"
    layer = {}
    if isinstance(image.source, np.ndarray):
        source = f"planestat-image-{token}"
        layer[source] = image.source  # held once in the graph, sliced by the tasks
    else:
        source = _regions.ZarrRegions(image.source, _regions.cache_limit(image.source),
                                          name)
    row_ranges = _halo_ranges(row_chunks, radius, image.rows)
    col_ranges = _halo_ranges(col_chunks, radius, image.cols)
    channels = (2,) if name == "stillcull" else (0, 1, 2)
    scaled = _scaled_at_build(image, "input 2 (image)", name, channels,
                              lambda: _windows_mask(np.concatenate([g[2] for g in groups]),
                                                    np.concatenate([g[3] for g in groups]),
                                                    radius, image.rows, image.cols))
    block = functools.partial(_classify_region, name, radius, weights, threshold, threads, scaled)
    keys, offsets = [], []
    for i, j, x, y in groups:
        read_rows, read_cols = row_ranges[i][1], col_ranges[j][1]
        offsets.append((read_rows[0], read_cols[0]))
        bx, by = _block_coordinates(x, y, read_rows[0], read_cols[0])
        layer[(task_name, i, j)] = (block, bx, by, source, image.axis, read_rows, read_cols)
        keys.append((task_name, i, j))
    flags_name = f"planestat-{name}-flags-{token}"
    layer[(flags_name, 0)] = (_gather_flags, count, order, splits, offsets, (2, image.axis),
                              *keys)
    graph = HighLevelGraph({flags_name: layer}, {flags_name: set()})
    return da.Array(graph, flags_name, ((count,),), meta=np.empty((0,), np.float64))


def _classify_dask_image(name, points, image, radius, weights, threshold, threads, min_chunk):
    """The classifier on a Dask image that cannot be read by region: one
    overlap of the image's channels (channel 2 alone for stillcull), each
    chunk read once."""
    row_halo, row_chunks = _halo_and_chunks(image.chunks[0], radius, min_chunk)
    col_halo, col_chunks = _halo_and_chunks(image.chunks[1], radius, min_chunk)
    groups, order, splits = _points_by_chunk(points, radius, image.rows, image.cols,
                                             row_chunks, col_chunks)
    if not groups:
        return _no_fitting_window(points.shape[0])
    array = image.array
    read = _planes_read(name)
    if len(read) < 3:  # only the channels read, as one run
        span = slice(read[0], read[-1] + 1)
        array = array[_with_axis(image.axis, span, (slice(None), slice(None)))]
    width = array.shape[image.axis]
    array = array.rechunk(_with_axis(image.axis, (width,), (row_chunks, col_chunks)))
    depth = dict(enumerate(_with_axis(image.axis, 0, (row_halo, col_halo))))
    halved = da.overlap.overlap(array, depth=depth, boundary="none").to_delayed()
    axis = image.axis
    row_starts, col_starts = _starts(row_chunks), _starts(col_chunks)
    block = functools.partial(_classify_block_of_channels, name, radius, weights, threshold,
                              threads, _per_task_scaled(name, "input 2 (image)"), axis)
    tasks, offsets = [], []
    for i, j, x, y in groups:
        row0 = row_starts[i] - (row_halo if i > 0 else 0)
        col0 = col_starts[j] - (col_halo if j > 0 else 0)
        offsets.append((row0, col0))
        piece = halved[_with_axis(axis, 0, (i, j))]
        tasks.append(dask.delayed(block, pure=True)(*_block_coordinates(x, y, row0, col0), piece))
    return _flags_of(name, points.shape[0], tasks, offsets, order, splits, (2, axis))


def _classify_block_of_channels(name, radius, weights, threshold, threads, scaled, axis, x, y,
                                block):
    """_judge on a block of the channels the classifier reads (channel 2
    alone for stillcull, all three for moodcull)."""
    read = _planes_read(name)
    channels = tuple(p - read[0] for p in read) if len(read) < 3 else read
    return _judge(name, radius, weights, threshold, threads, scaled, x, y,
                  _planes_of(block, axis, channels))


def _dimensions(image):
    """The dimensions of an array, or of what NumPy makes of an array_like
    (None when it makes nothing)."""
    if hasattr(image, "ndim"):
        return image.ndim
    try:
        return np.ndim(image)
    except (TypeError, ValueError, OverflowError):
        return None


@_refused_calls_named
def stillcull(points, image, threshold, *, threads=1, min_chunk=MIN_CHUNK, channel_axis=None,
              chunks=None):
    """stillcull(points, image, threshold, *, channel_axis=-1, chunks=None, threads=1, min_chunk=256)

    planestat.stillcull over a large image, chunk by chunk, lazily.

    Returns the lazy (n,) float64 flags, bit-identical to the whole call
    ``planestat.stillcull(points, image, threshold)`` and in the caller's
    order. Only channel 2 of the image is read, and only the chunks that
    hold points. Plane 2 may also be given alone: ``stillcull(points,
    plane2, threshold, *, threads=1, min_chunk=256)``, a 2-D Dask or NumPy
    array.

    Parameters
    ----------
    points : array_like or dask.array.Array, shape (n, 2)
        Rows [x, y]: zero-based column x and row y, truncated toward zero as
        the whole call truncates them. A Dask point list is computed first:
        the grouping needs its values.
    image : dask.array.Array, zarr array or ndarray, shape (M, N, 3)
        An image ((3, M, N) with ``channel_axis=0``) of which channel 2 is
        read (straight from the source where it can be read by region, as for
        `anchorfield`); or a 2-D Dask or NumPy array, plane 2 itself.
    threshold : float
        The distance threshold.
    channel_axis : {-1, 0}, optional
        -1 (the default) for (M, N, 3), 0 for (3, M, N). Image only.
    chunks : int or tuple, optional
        The tasks' chunks (rows, cols) of an image; by default the source's.
        Image only.
    %(dask_task_options)s

    %(dask_flags_returns)s

    Raises
    ------
    TypeError
        `image` not an array of real numbers (or plane 2 not a Dask or
        NumPy array); `channel_axis` or `chunks` with a plane
        (``imageFormOption``); `chunks` or `min_chunk` of a wrong type, a
        masked image, plane or point list (``maskedArray``), a call it cannot
        take (``nargin``), as for `anchorfield`; the whole call's
        ``planestat:stillcull:<reason>`` errors for points, threshold,
        `channel_axis` and `threads`, the inputs numbered as in this call.
    ValueError
        ``badShape``: the image is not (M, N, 3) along `channel_axis`; the
        whole call's errors for points; `channel_axis` or `threads` out of
        range; ``badChunks``, ``badMinChunk`` and ``unknownChunks`` as for
        `anchorfield`. When computed: ``damagedChunk`` as for `anchorfield`;
        ``inexactValue`` as for `anchorfield`, for a value in a chunk that
        holds points (its halo included); ``badPixel`` for the same point and
        pixel as the whole call, with the row and column in the whole image.

    %(dask_flags_see_also)s

    Notes
    -----
    How it stays exact: each point is truncated as the whole call truncates
    it; a point whose 41 x 41 window leaves the image (NaN, infinite or
    outside coordinates included) gets 2 without any task, as in the whole
    call. The others are grouped by the chunk that holds them, and each
    chunk is judged by one whole call on the chunk with a halo of 20 (the
    window's radius, clipped at the image's edges), so every window reads
    the same pixels as in the whole image; the flags go back to the caller's
    order.

    A pixel without a bin raises the whole call's ValueError, for the same
    point and pixel: the whole call stops at the first point (in list order)
    whose window holds such a pixel and reports that window's first one;
    each chunk, judging its points in list order, finds its own first bad
    point and pixel in the same way, and the result reports the one whose
    point comes first in the whole list, with the row and column in the
    whole image.

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import planestat.dask
    >>> P = [[100, 120], [255.5, 256], [480, 10]]   # [x, y]; the last window leaves the image
    >>> I = np.random.default_rng(3).integers(0, 256, (600, 500, 3), dtype=np.uint8)
    >>> image = da.from_array(I, chunks=(256, 256, 3))
    >>> F = planestat.dask.stillcull(P, image, 0.02)
    >>> F.compute()
    array([1., 1., 2.])
    >>> np.array_equal(F.compute(), planestat.stillcull(P, I, 0.02))
    True
    """
    if _dimensions(image) == 2:
        if channel_axis is not None or chunks is not None:
            raise _type_error("stillcull", "imageFormOption",
                              "stillcull: channel_axis and chunks belong to an image of three "
                              "channels, not a plane")
        return _classify("stillcull", points, [image], None, threshold, threads, min_chunk)
    return _classify_image("stillcull", points, image, None, threshold, threads, min_chunk,
                           channel_axis, chunks)


@_refused_calls_named
def moodcull(*args, threads=1, min_chunk=MIN_CHUNK, channel_axis=None, chunks=None):
    """moodcull(points, image, weights, threshold, *, channel_axis=-1, chunks=None, threads=1, min_chunk=256)

    planestat.moodcull over a large image, chunk by chunk, lazily.

    Returns the lazy (n,) float64 flags, bit-identical to the whole call
    ``planestat.moodcull(points, image, weights, threshold)`` and in the
    caller's order. Only the chunks that hold points are read, with a halo
    of 10 (the 21 x 21 window's radius). The three planes may also be given
    one by one: ``moodcull(points, plane0, plane1, plane2, weights,
    threshold, *, threads=1, min_chunk=256)``, three 2-D Dask or NumPy
    arrays of one shape.

    Parameters
    ----------
    points : array_like or dask.array.Array, shape (n, 2)
        Rows [x, y], as for `stillcull`.
    %(dask_map_inputs)s
    %(dask_task_options)s

    %(dask_flags_returns)s

    Raises
    ------
    TypeError
        Neither 4 nor 6 positional arguments, or a keyword it does not take
        (``nargin``); `channel_axis` or `chunks` with
        the three planes; otherwise as for `stillcull` (identifiers
        ``planestat:moodcull:<reason>``).
    ValueError
        As for `stillcull`, with ``shapeMismatch`` when the planes' shapes
        differ; ``badPixel`` when computed, for the same point and pixel as
        the whole call.

    %(dask_flags_see_also)s

    Notes
    -----
    Exactness and the bad-pixel error are ensured as `stillcull`'s notes
    describe, with a window radius of 10.

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import planestat.dask
    >>> P = np.array([[100, 120], [300, 400], [5, 5]], dtype=float)
    >>> I = np.random.default_rng(4).integers(0, 256, (600, 500, 3), dtype=np.uint8)
    >>> F = planestat.dask.moodcull(P, da.from_array(I, chunks=(256, 256, 3)), [1, 1, 1], 2.9)
    >>> np.array_equal(F.compute(), planestat.moodcull(P, I, [1, 1, 1], 2.9))
    True
    """
    if len(args) == 4:
        return _classify_image("moodcull", *args, threads, min_chunk, channel_axis, chunks)
    if len(args) == 6:
        if channel_axis is not None or chunks is not None:
            raise _type_error("moodcull", "imageFormOption",
                              "moodcull: channel_axis and chunks belong to the image form "
                              "moodcull(points, image, weights, threshold)")
        points, plane0, plane1, plane2, weights, threshold = args
        return _classify("moodcull", points, [plane0, plane1, plane2], weights, threshold, threads,
                         min_chunk)
    raise _planestat.argument_count_error("moodcull", len(args))  # the whole call's words


# The docstrings above name text they share (planestat._docs).
_docs.fill()(anchorfield)
_docs.fill(others="moodcull")(stillcull)
_docs.fill(others="stillcull")(moodcull)
_docs.fill(meaning="map means", others="anchorfield, vigorsheet")(vigorfield)
_docs.fill(meaning="scores mean", others="anchorfield, vigorfield")(vigorsheet)
