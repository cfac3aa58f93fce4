"""The three dense maps and the two point classifiers over chunked Dask arrays.

``anchorfield``, ``vigorfield`` and ``vigorsheet`` take three 2-D Dask arrays
(float64 or uint8, one shape) and return a lazy Dask array whose every element
is bit-identical to the whole-image call of the same name in ``planestat``,
whatever the chunking. ``stillcull`` and ``moodcull`` take a point list and
Dask planes and return the lazy flags of the whole call, in the caller's order.

Planes may come from anywhere Dask reads: NumPy arrays, ``da.from_zarr`` (a
zarr store on disk, planes sliced from an M x N x 3 array with ``[:, :, k]``),
TIFF files through ``tifffile`` (``da.from_zarr(tifffile.imread(path,
aszarr=True))``). The results are lazy too: ``result.to_zarr(path)`` writes a
map chunk by chunk, so that neither the image nor the map is ever held whole
in memory.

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
"""

import functools
import re

import dask
import dask.array as da
import numpy as np

from . import _planestat

__all__ = ["anchorfield", "vigorfield", "vigorsheet", "stillcull", "moodcull", "MIN_CHUNK"]

MIN_CHUNK = 256  # shortest chunk side mapped when neighbours can be merged

_PLANE_NAMES = ("plane 0", "plane 1", "plane 2")

# The classifiers' window radii: a point's window reaches this far from it.
_WINDOW_RADII = {"stillcull": 20, "moodcull": 10}

# The stored forms of the three-level maps, and how each stores a value:
# float32 holds -1, 0.5 and 1 as they are, int8 holds twice the value.
_MAP_FORMS = {np.dtype(np.float64): 1.0, np.dtype(np.float32): 1.0, np.dtype(np.int8): 2.0}


def _call(function, args, threads):
    if threads is None:
        return function(*args)
    return function(*args, threads=threads)


def _check_threads(threads):
    if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int)
                                or threads < 1):
        raise ValueError(f"threads must be a positive integer or None, not {threads!r}")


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


def _check_plane_shapes(function_name, planes, numbers, names):
    """Every plane 2-D and of the first plane's shape."""
    for plane, number, name in zip(planes, numbers, names):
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


def _whole_bad_pixel(error, row, col, first_plane_input):
    """The bad-pixel error of the whole call, for a pixel at (row, col) in
    the whole image."""
    whole = ValueError(_planestat.bad_pixel_message(error.plane, first_plane_input, row, col,
                                                    error.value))
    whole.identifier = error.identifier
    whole.plane, whole.row, whole.column, whole.value = error.plane, row, col, error.value
    return whole


def _is_bad_pixel(error):
    return getattr(error, "identifier", "").endswith(":badPixel")


# --- The maps -----------------------------------------------------------------------


def _map_block(name, row_starts, col_starts, halos, weights, threshold, threads, scale, dtype,
               *blocks, block_id=None):
    """One chunk's map with its halo: the whole-image call on the block (by
    name, so that the task pickles for other processes), in the stored form.
    A bad pixel is reported at its row and column in the whole image."""
    try:
        result = _call(getattr(_planestat, name), (*blocks, weights, threshold), threads)
    except ValueError as error:
        if _is_bad_pixel(error):
            i, j = block_id
            row = error.row + row_starts[i] - (halos[0] if i > 0 else 0)
            col = error.column + col_starts[j] - (halos[1] if j > 0 else 0)
            raise _whole_bad_pixel(error, row, col, 1) from None
        raise
    if scale != 1.0:
        result = result * scale  # exact: doubling -1, 0.5 and 1
    return result.astype(dtype, copy=False)


def _map_form(name, out_dtype):
    dtype = np.dtype(out_dtype)
    if dtype not in _MAP_FORMS:
        raise ValueError(f"{name}: out_dtype must be float64, float32 or int8, not {dtype}")
    return dtype, _MAP_FORMS[dtype]


def _over_chunks(name, plane0, plane1, plane2, weights, threshold, threads, min_chunk,
                 out_dtype=np.float64):
    function = getattr(_planestat, name)
    dtype, scale = _map_form(name, out_dtype)
    _check_threads(threads)
    planes = [_as_dask_plane(p, n, _PLANE_NAMES[n - 1])
              for n, p in enumerate((plane0, plane1, plane2), start=1)]
    # The whole-image call's checks of classes, weights and threshold (by the
    # function itself, on empty planes of the planes' dtypes), then shapes.
    function(*(np.empty((0, 0), p.dtype) for p in planes), weights, threshold)
    _check_plane_shapes(name, planes, (1, 2, 3), _PLANE_NAMES)
    border = _planestat.map_borders[name]
    row_halo, row_chunks = _halo_and_chunks(planes[0].chunks[0], border, min_chunk)
    col_halo, col_chunks = _halo_and_chunks(planes[0].chunks[1], border, min_chunk)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    block = functools.partial(_map_block, name, _starts(row_chunks), _starts(col_chunks),
                              (row_halo, col_halo), weights, threshold, threads, scale, dtype)
    return da.map_overlap(block, *planes, depth={0: row_halo, 1: col_halo}, boundary="none",
                          trim=True, align_arrays=False, allow_rechunk=False, dtype=dtype,
                          meta=np.empty((0, 0), dtype))


def anchorfield(plane0, plane1, plane2, weights, threshold, *, out_dtype=np.float64, threads=1,
                min_chunk=MIN_CHUNK):
    """planestat.anchorfield over Dask arrays: a lazy (M, N) Dask array,
    every element bit-identical to the whole-image call. Chunks get a halo of
    5 (the map's border); see the module's help and planestat.anchorfield for
    the map itself.

    out_dtype: the stored form of the values -1, 0.5 and 1, each exact:
    float64 (default), float32 (the same values in 4 bytes) or int8 (twice
    the value, -2, 1 and 2, in 1 byte: divide by 2 to read it back).
    threads: threads of each task's call (default 1; None: PLANESTAT_THREADS,
    else every core). min_chunk: chunks shorter than this are merged with
    their neighbours first (0: never)."""
    return _over_chunks("anchorfield", plane0, plane1, plane2, weights, threshold, threads,
                        min_chunk, out_dtype)


def vigorfield(plane0, plane1, plane2, weights, threshold, *, out_dtype=np.float64, threads=1,
               min_chunk=MIN_CHUNK):
    """planestat.vigorfield over Dask arrays: a lazy (M, N) Dask array, every
    element bit-identical to the whole-image call. Chunks get a halo of 10
    (the map's border); see the module's help and planestat.vigorfield for the
    map itself.

    out_dtype: the stored form of the values 0.5 and 1, each exact: float64
    (default), float32 (the same values in 4 bytes) or int8 (twice the value,
    1 and 2, in 1 byte: divide by 2 to read it back). threads and min_chunk:
    as for anchorfield."""
    return _over_chunks("vigorfield", plane0, plane1, plane2, weights, threshold, threads,
                        min_chunk, out_dtype)


def vigorsheet(plane0, plane1, plane2, weights, threshold, *, threads=1, min_chunk=MIN_CHUNK):
    """planestat.vigorsheet over Dask arrays: a lazy (M, N) float64 Dask
    array, every element bit-identical to the whole-image call. Chunks get a
    halo of 5 (the map's border); see the module's help and
    planestat.vigorsheet for the map itself. Its scores take every double
    value, so it has no smaller stored form. threads and min_chunk: as for
    anchorfield."""
    return _over_chunks("vigorsheet", plane0, plane1, plane2, weights, threshold, threads,
                        min_chunk)


# --- The classifiers ------------------------------------------------------------------


def _renumbered(error, numbers):
    """An argument error of the whole call with its input numbers replaced by
    those of the Dask call (`numbers` maps one to the other)."""
    def renumber(match):
        return f"input {numbers.get(int(match.group(1)), int(match.group(1)))} ("
    text = re.sub(r"\binput (\d+) \(", renumber, str(error), count=1)
    renumbered = type(error)(text)
    renumbered.__dict__.update(error.__dict__)
    return renumbered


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


def _classify_block(name, radius, weights, threshold, threads, x, y, *blocks):
    """The whole call on one chunk with its halo, for the points of that
    chunk (block coordinates, in the caller's order). Returns the flags, or
    (k, error) for the first point k whose window holds a pixel without a bin
    and that pixel's error (block coordinates)."""
    points = np.column_stack((x, y)).astype(np.float64)
    if name == "stillcull":
        args = (points, None, None, blocks[0], threshold)
    else:
        args = (points, *blocks, weights, threshold)
    try:
        return _call(getattr(_planestat, name), args, threads)
    except ValueError as error:
        if not _is_bad_pixel(error):
            raise
        # The whole call stops at its first bad point and reports that
        # window's first bad pixel; no earlier point's window holds the pixel
        # (else that point would be bad), so the first window that does is
        # the bad point's.
        holds = ((np.abs(x - error.column) <= radius) & (np.abs(y - error.row) <= radius))
        return int(np.flatnonzero(holds)[0]), error


def _gather_flags(count, order, splits, offsets, *results):
    """The flags in the caller's order: 2 for every point whose window leaves
    the image, each chunk's flags for its points; or the whole call's error
    for the earliest bad point of all chunks."""
    groups = np.split(order, splits)
    first = None
    for group, (row0, col0), result in zip(groups, offsets, results):
        if isinstance(result, tuple):
            k, error = result
            if first is None or group[k] < first[0]:
                first = (group[k], error, row0, col0)
    if first is not None:
        _, error, row0, col0 = first
        raise _whole_bad_pixel(error, error.row + row0, error.column + col0, 2)
    flags = np.full(count, 2.0)
    for group, result in zip(groups, results):
        flags[group] = result
    return flags


def _classify(name, points, planes, plane_numbers, weights, threshold, threads, min_chunk):
    _check_threads(threads)
    names = [_PLANE_NAMES[p] for p in plane_numbers]
    # The Dask call's input numbers, and the whole call's (points 1, planes 2 to 4).
    dask_numbers = list(range(2, 2 + len(planes)))
    whole_numbers = [2 + p for p in plane_numbers]
    planes = [_as_dask_plane(p, n, m) for p, n, m in zip(planes, dask_numbers, names)]
    points = _points_array(points)
    renumber = dict(zip(whole_numbers, dask_numbers))
    if name == "stillcull":
        renumber[5] = 3
        check_args = (points, None, None, np.empty((0, 0), planes[0].dtype), threshold)
    else:
        renumber.update({5: 5, 6: 6})
        check_args = (points, *(np.empty((0, 0), p.dtype) for p in planes), weights, threshold)
    # The whole call's checks of points, classes, weights and threshold, on
    # empty planes (no window fits, so nothing is read and nothing warns).
    try:
        getattr(_planestat, name)(*check_args)
    except (TypeError, ValueError) as error:
        raise _renumbered(error, renumber) from None
    _check_plane_shapes(name, planes, dask_numbers, names)
    points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    count = points.shape[0]
    radius = _WINDOW_RADII[name]
    rows, cols = planes[0].shape
    fits, x, y = _fitting_windows(points, radius, rows, cols)
    if not fits.any():
        return da.from_array(np.full(count, 2.0), chunks=max(count, 1))

    row_halo, row_chunks = _halo_and_chunks(planes[0].chunks[0], radius, min_chunk)
    col_halo, col_chunks = _halo_and_chunks(planes[0].chunks[1], radius, min_chunk)
    row_starts, col_starts = _starts(row_chunks), _starts(col_chunks)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    halved = [da.overlap.overlap(p, depth={0: row_halo, 1: col_halo}, boundary="none").to_delayed()
              for p in planes]

    # Group the points by chunk, in the caller's order within each chunk.
    index = np.flatnonzero(fits)
    chunk_row = np.searchsorted(row_starts, y, side="right") - 1
    chunk_col = np.searchsorted(col_starts, x, side="right") - 1
    chunk = chunk_row * len(col_chunks) + chunk_col
    by_chunk = np.argsort(chunk, kind="stable")
    chunk_ids, firsts = np.unique(chunk[by_chunk], return_index=True)
    splits = firsts[1:]
    order = index[by_chunk]

    block = functools.partial(_classify_block, name, radius, weights, threshold, threads)
    results, offsets = [], []
    for chunk_id, part in zip(chunk_ids, np.split(by_chunk, splits)):
        i, j = divmod(int(chunk_id), len(col_chunks))
        row0 = row_starts[i] - (row_halo if i > 0 else 0)
        col0 = col_starts[j] - (col_halo if j > 0 else 0)
        offsets.append((row0, col0))
        # Block coordinates fit in 32 bits: a chunk is far smaller than 2**31.
        bx = (x[part] - col0).astype(np.int32)
        by = (y[part] - row0).astype(np.int32)
        results.append(dask.delayed(block, pure=True)(bx, by, *(h[i, j] for h in halved)))
    flags = dask.delayed(_gather_flags, pure=True)(count, order, splits, offsets, *results)
    return da.from_delayed(flags, shape=(count,), dtype=np.float64,
                           meta=np.empty((0,), np.float64))


def stillcull(points, plane2, threshold, *, threads=1, min_chunk=MIN_CHUNK):
    """planestat.stillcull over a Dask plane: the lazy (n,) float64 flags,
    bit-identical to the whole call planestat.stillcull(points, None, None,
    plane2, threshold), in the caller's order.

    points: an (n, 2) array of rows [x, y] (zero-based column and row), NumPy
    or Dask (a Dask point list is computed first: the grouping needs its
    values). plane2: a 2-D Dask or NumPy array (float64 or uint8); only this
    plane is read. threshold, threads, min_chunk: as for anchorfield's.

    How it stays exact: each point is truncated as the whole call truncates
    it; a point whose 41 x 41 window leaves the image (NaN, infinite or
    outside coordinates included) gets 2 without any task, as in the whole
    call. The others are grouped by the chunk that holds them, and each chunk
    is judged by one whole call on the chunk with a halo of 20 (the window's
    radius, clipped at the image's edges), so every window reads the same
    pixels as in the whole image; the flags go back to the caller's order.

    A pixel without a bin raises the whole call's ValueError, for the same
    point and pixel: the whole call stops at the first point (in list order)
    whose window holds such a pixel and reports that window's first one; each
    chunk, judging its points in list order, finds its own first bad point
    and pixel in the same way, and the result reports the one whose point
    comes first in the whole list, with the row and column in the whole
    image. Argument errors name the inputs by their place in this call.
    """
    return _classify("stillcull", points, [plane2], [2], None, threshold, threads, min_chunk)


def moodcull(points, plane0, plane1, plane2, weights, threshold, *, threads=1,
             min_chunk=MIN_CHUNK):
    """planestat.moodcull over Dask planes: the lazy (n,) float64 flags,
    bit-identical to the whole call planestat.moodcull(points, plane0,
    plane1, plane2, weights, threshold), in the caller's order.

    Points as for stillcull; planes three 2-D Dask or NumPy arrays of one
    shape. Each chunk's points are judged with a halo of 10 (the 21 x 21
    window's radius); exactness and the bad-pixel error are ensured as
    stillcull's help describes."""
    return _classify("moodcull", points, [plane0, plane1, plane2], [0, 1, 2], weights, threshold,
                     threads, min_chunk)
