"""The three dense maps over chunked Dask arrays.

``anchorfield``, ``vigorfield`` and ``vigorsheet`` take three 2-D Dask arrays
(float64 or uint8, one shape) and return a lazy float64 Dask array whose every
element is bit-identical to the whole-image call of the same name in
``planestat``, whatever the chunking.

How: each chunk is computed with a halo of the map's border (5 for
anchorfield and vigorsheet, 10 for vigorfield) taken from its neighbours, and
no padding at the image's edges (``map_overlap`` with ``boundary='none'``).
The map of a chunk with its halo fills its own border with the map's fill
value and evaluates every centre at least a border away from the halo's edge;
cropping the halo leaves exactly the chunk's elements:

- next to an inner chunk edge, the halo is the border, so every element whose
  window lies in the image is evaluated from the same pixels as in the whole
  image;
- at an image edge there is no halo, so the chunk map's own border is the
  image's border and holds the fill value, as in the whole-image call.

Chunks narrower than the border are merged with a neighbour first (Dask's
``overlap`` rechunks so), and an axis held in one chunk needs no halo at all;
the result's chunks may therefore be coarser than the input's. The work runs
on whatever scheduler computes the result: threads, processes or a
``distributed.Client`` (every worker needs planestat installed).

A pixel without a histogram bin raises the same ValueError as the
whole-image call, with the row and column in the whole image; when several
chunks hold such pixels, the one reported is the first found by the chunk
that failed first, not necessarily the whole-image call's first.
"""

import functools

import dask.array as da
import numpy as np

from . import _planestat

__all__ = ["anchorfield", "vigorfield", "vigorsheet"]

_PLANE_NAMES = ("plane 0", "plane 1", "plane 2")


def _as_dask_plane(plane, input_number):
    if isinstance(plane, da.Array):
        return plane
    if isinstance(plane, np.ndarray):
        return da.from_array(plane, chunks=plane.shape or ())
    raise TypeError(
        f"input {input_number} ({_PLANE_NAMES[input_number - 1]}) must be a dask or NumPy "
        f"array, not {type(plane).__name__}"
    )


def _input_error(function, reason, message):
    error = ValueError(message)
    error.identifier = f"planestat:{function.__name__}:{reason}"
    return error


def _check_planes(function, planes, weights, threshold):
    """The whole-image call's checks: classes, weights and threshold (by the
    eager function itself, on empty planes of the planes' dtypes), then
    dimensions and shapes."""
    function(*(np.empty((0, 0), p.dtype) for p in planes), weights, threshold)
    for number, plane in enumerate(planes, start=1):
        if plane.ndim != 2:
            raise _input_error(
                function,
                "badShape",
                f"input {number} ({_PLANE_NAMES[number - 1]}) must be a 2-D array (rows x "
                f"columns), not a {plane.ndim}-D array of shape {plane.shape}",
            )
    rows, cols = planes[0].shape
    for number, plane in enumerate(planes[1:], start=2):
        if plane.shape != planes[0].shape:
            raise _input_error(
                function,
                "shapeMismatch",
                f"input {number} ({_PLANE_NAMES[number - 1]}) is {plane.shape[0]} x "
                f"{plane.shape[1]}, not the {rows} x {cols} of input 1 (plane 0)",
            )


def _halo_and_chunks(chunks, border):
    """The halo of one axis and its chunks: no halo for an axis in one chunk
    (or too short for two chunks of a border each); otherwise the border,
    with every chunk at least a border long."""
    total = sum(chunks)
    if len(chunks) == 1 or total < 2 * border:
        return 0, (total,)
    return border, da.overlap.ensure_minimum_chunksize(border, chunks)


def _map_block(name, row_starts, col_starts, halos, weights, threshold, *blocks, block_id=None):
    """One chunk's map with its halo: the whole-image call on the block (by
    name, so that the task pickles for other processes). A bad pixel is
    reported at its row and column in the whole image."""
    try:
        return getattr(_planestat, name)(*blocks, weights, threshold)
    except ValueError as error:
        if getattr(error, "identifier", "").endswith(":badPixel"):
            i, j = block_id
            row = error.row + row_starts[i] - (halos[0] if i > 0 else 0)
            col = error.column + col_starts[j] - (halos[1] if j > 0 else 0)
            whole = ValueError(
                _planestat.bad_pixel_message(error.plane, 1, row, col, error.value)
            )
            whole.identifier = error.identifier
            whole.plane, whole.row, whole.column, whole.value = error.plane, row, col, error.value
            raise whole from None
        raise


def _over_chunks(function, border, plane0, plane1, plane2, weights, threshold):
    planes = [_as_dask_plane(p, n) for n, p in enumerate((plane0, plane1, plane2), start=1)]
    _check_planes(function, planes, weights, threshold)
    row_halo, row_chunks = _halo_and_chunks(planes[0].chunks[0], border)
    col_halo, col_chunks = _halo_and_chunks(planes[0].chunks[1], border)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    row_starts = np.concatenate(([0], np.cumsum(row_chunks)[:-1])).tolist()
    col_starts = np.concatenate(([0], np.cumsum(col_chunks)[:-1])).tolist()
    block = functools.partial(
        _map_block, function.__name__, row_starts, col_starts, (row_halo, col_halo), weights, threshold
    )
    return da.map_overlap(
        block,
        *planes,
        depth={0: row_halo, 1: col_halo},
        boundary="none",
        trim=True,
        align_arrays=False,
        allow_rechunk=False,
        dtype=np.float64,
        meta=np.empty((0, 0), np.float64),
    )


def anchorfield(plane0, plane1, plane2, weights, threshold):
    """planestat.anchorfield over Dask arrays: a lazy (M, N) float64 Dask
    array, every element bit-identical to the whole-image call. Chunks get a
    halo of 5 (the map's border); see the module's help and
    planestat.anchorfield for the map itself."""
    return _over_chunks(_planestat.anchorfield, _planestat.map_borders["anchorfield"],
                        plane0, plane1, plane2, weights, threshold)


def vigorfield(plane0, plane1, plane2, weights, threshold):
    """planestat.vigorfield over Dask arrays: a lazy (M, N) float64 Dask
    array, every element bit-identical to the whole-image call. Chunks get a
    halo of 10 (the map's border); see the module's help and
    planestat.vigorfield for the map itself."""
    return _over_chunks(_planestat.vigorfield, _planestat.map_borders["vigorfield"],
                        plane0, plane1, plane2, weights, threshold)


def vigorsheet(plane0, plane1, plane2, weights, threshold):
    """planestat.vigorsheet over Dask arrays: a lazy (M, N) float64 Dask
    array, every element bit-identical to the whole-image call. Chunks get a
    halo of 5 (the map's border); see the module's help and
    planestat.vigorsheet for the map itself."""
    return _over_chunks(_planestat.vigorsheet, _planestat.map_borders["vigorsheet"],
                        plane0, plane1, plane2, weights, threshold)
