"""The maps (rows of family "map") over chunks: each chunk mapped by the
whole call with a halo of the map's border, the halo cropped."""

import functools
import uuid

import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from .. import _planestat, _regions
from ._checks import (_as_dask_plane, _call, _check_known_sizes, _checked_min_chunk, _form,
                      _map_form)
from . import _chunks, _rows  # _chunks' halo helpers looked up at each call (tests record them)
from ._chunks import _merged_chunks, _starts
from ._scaled import (_QuietScaled, _map_read_area, _per_task_scaled, _scaled_at_build,
                      _warn_scaled_once)
from ._rows import _in_callers_terms, _is_bad_pixel, _is_plane_read_error, _whole_bad_pixel
from ._chunks import _spatial, _with_axis
from ._sources import _Image, _image_array, _planes_of, _read_planes, _whole_call_checks


def _map_of(name, planes, origin, weights, threshold, threads, scale, dtype, where, scaled):
    """The whole-image call on the planes of one region, in the stored form.
    A bad pixel, a masked plane or a value no double holds is reported as
    the whole call on the caller's arguments reports it: at its place in the
    whole image (the region starts at `origin`), named as `where` says
    (_whole_bad_pixel, _in_callers_terms); values that look scaled warn as
    `scaled` says (_warn_scaled_once)."""
    try:
        with _QuietScaled():
            result = _call(getattr(_planestat, name),
                           _rows._whole_args(name, None, planes, weights, threshold), threads)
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
               scaled, where, *blocks, block_id=None):
    """One chunk's map with its halo (map_overlap crops the halo): the
    whole-image call on the block (by name, so that the task pickles for
    other processes)."""
    i, j = block_id
    origin = (row_starts[i] - (halos[0] if i > 0 else 0),
              col_starts[j] - (halos[1] if j > 0 else 0))
    return _map_of(name, blocks, origin, weights, threshold, threads, scale, dtype, where,
                   scaled)


def _map_region(name, source, axis, rows, cols, crop, weights, threshold, threads, scale, dtype,
                scaled, number):
    """One chunk's map from its region with halo read from the source,
    cropped to the chunk."""
    planes = _read_planes(source, axis, rows, cols, _rows._planes_read(name))
    result = _map_of(name, planes, (rows[0], cols[0]), weights, threshold, threads, scale, dtype,
                     (number, axis), scaled)
    return result[crop]


def _map_image_block(name, halos, row_chunks, col_chunks, axis, weights, threshold, threads,
                     scale, dtype, scaled, number, block, block_id=None):
    """One chunk's map from a block of all three channels with its halo
    (from Dask's overlap), cropped to the chunk."""
    i, j = block_id if len(block_id) == 2 else _spatial(axis, block_id)
    top = halos[0] if i > 0 else 0
    left = halos[1] if j > 0 else 0
    origin = (sum(row_chunks[:i]) - top, sum(col_chunks[:j]) - left)
    planes = _planes_of(block, axis, _rows._planes_read(name))
    result = _map_of(name, planes, origin, weights, threshold, threads, scale, dtype,
                     (number, axis), scaled)
    return result[top:top + row_chunks[i], left:left + col_chunks[j]]


def map_planes(name, args, *, threads, min_chunk, out_dtype=np.float64):
    """The map of the plane form's arguments `args`, lazily."""
    given = _rows._plane_form_args(name, args)
    weights, threshold = given["weights"], given["threshold"]
    dtype, scale = _map_form(name, out_dtype)
    min_chunk = _checked_min_chunk(name, min_chunk)
    numbers, names = _rows._plane_numbers_and_names(name)
    planes = [_as_dask_plane(p, n, m) for p, n, m in zip(given["plane"], numbers, names)]
    # The whole call's checks of every argument, the planes' forms included,
    # its inputs numbered as this call's are.
    _check_known_sizes(name, planes, numbers, names)
    _rows._check(name, *_rows._whole_args(name, None, map(_form, planes), weights, threshold),
                 threads=threads, input_numbers=_rows._input_numbers(name))
    border = _rows._row(name)["border"]
    row_halo, row_chunks = _chunks._halo_and_chunks(planes[0].chunks[0], border, min_chunk)
    col_halo, col_chunks = _chunks._halo_and_chunks(planes[0].chunks[1], border, min_chunk)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    block = functools.partial(_map_block, name, _starts(row_chunks), _starts(col_chunks),
                              (row_halo, col_halo), weights, threshold, threads, scale, dtype,
                              _per_task_scaled(name, _rows._planes_named(name)),
                              _rows._planes_where(name))
    return da.map_overlap(block, *planes, depth={0: row_halo, 1: col_halo}, boundary="none",
                          trim=True, align_arrays=False, allow_rechunk=False, dtype=dtype,
                          meta=np.empty((0, 0), dtype))


def map_image(name, args, *, threads, min_chunk, channel_axis, chunks, out_dtype=np.float64):
    """The map of the image form's arguments `args`, lazily."""
    given = _rows._image_form_args(name, args)
    weights, threshold = given["weights"], given["threshold"]
    before, after = given["before"], given["after"]
    number = _rows._image_number(name)
    dtype, scale = _map_form(name, out_dtype)
    min_chunk = _checked_min_chunk(name, min_chunk)
    channel_axis = -1 if channel_axis is None else channel_axis
    image = _image_array(name, given["image"], before, after, channel_axis, threads)
    _whole_call_checks(name, before, image, after, channel_axis, threads, number)
    image = _Image(name, image, channel_axis, chunks)
    border = _rows._row(name)["border"]
    row_chunks = _merged_chunks(image.chunks[0], min_chunk)
    col_chunks = _merged_chunks(image.chunks[1], min_chunk)
    meta = np.empty((0, 0), dtype)
    which = f"input {number} (image)"
    if image.source is None:
        return _map_dask_image(name, image, border, min_chunk, weights, threshold, threads,
                               scale, dtype, which)
    # A fresh name per call: a store rewritten between two calls is read afresh.
    token = tokenize(name, id(image.source), image.axis, row_chunks, col_chunks, weights,
                     threshold, threads, dtype, uuid.uuid4().hex)
    out = f"planestat-{name}-{token}"
    layer = {}
    scaled = _scaled_at_build(image, which, name, _rows._planes_read(name),
                              lambda: _map_read_area(name, image.rows, image.cols))
    if isinstance(image.source, np.ndarray):
        # Held once in the graph; the tasks slice it.
        source = f"planestat-image-{token}"
        layer[source] = image.source
    else:
        # A zarr array: small to pickle, read by each task through its cache.
        source = _regions.ZarrRegions(image.source, _regions.cache_limit(image.source),
                                          name)
    row_ranges = _chunks._halo_ranges(row_chunks, border, image.rows)
    col_ranges = _chunks._halo_ranges(col_chunks, border, image.cols)
    for i, (rows, read_rows) in enumerate(row_ranges):
        for j, (cols, read_cols) in enumerate(col_ranges):
            crop = (slice(rows[0] - read_rows[0], rows[1] - read_rows[0]),
                    slice(cols[0] - read_cols[0], cols[1] - read_cols[0]))
            layer[(out, i, j)] = (_map_region, name, source, image.axis, read_rows, read_cols,
                                  crop, weights, threshold, threads, scale, dtype, scaled,
                                  number)
    graph = HighLevelGraph({out: layer}, {out: set()})
    return da.Array(graph, out, (row_chunks, col_chunks), meta=meta)


def _map_dask_image(name, image, border, min_chunk, weights, threshold, threads, scale, dtype,
                    which):
    """The map of a Dask image that cannot be read by region: one overlap of
    all three channels (each chunk read once), halos from the neighbours."""
    row_halo, row_chunks = _chunks._halo_and_chunks(image.chunks[0], border, min_chunk)
    col_halo, col_chunks = _chunks._halo_and_chunks(image.chunks[1], border, min_chunk)
    array = image.array.rechunk(_with_axis(image.axis, (3,), (row_chunks, col_chunks)))
    depth = dict(enumerate(_with_axis(image.axis, 0, (row_halo, col_halo))))
    halved = da.overlap.overlap(array, depth=depth, boundary="none")
    block = functools.partial(_map_image_block, name, (row_halo, col_halo), row_chunks,
                              col_chunks, image.axis, weights, threshold, threads, scale, dtype,
                              _per_task_scaled(name, which), _rows._image_number(name))
    return da.map_blocks(block, halved, drop_axis=image.axis, chunks=(row_chunks, col_chunks),
                         dtype=dtype, meta=np.empty((0, 0), dtype))
