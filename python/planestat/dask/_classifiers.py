"""The point classifiers (rows of family "classifier") over chunks: the
points grouped by the chunk that holds them, each group judged by the whole
call on its chunk with a halo of the window's radius, the flags put back in
the caller's order."""

import functools
import uuid

import dask
import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from .. import _planestat, _regions
from ._checks import _as_dask_plane, _call, _check_known_sizes, _checked_min_chunk, _form
from . import _chunks, _rows  # _chunks' halo helpers looked up at each call (tests record them)
from ._chunks import _merged_chunks, _starts
from ._rows import (_in_callers_terms, _is_bad_pixel, _is_plane_read_error, _plane_read_order,
                    _whole_bad_pixel)
from ._scaled import (_QuietScaled, _per_task_scaled, _scaled_at_build, _warn_scaled_once,
                      _windows_mask, _windows_read)
from ._sources import (_Image, _image_array, _planes_of, _read_planes, _whole_call_checks,
                       _with_axis)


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
    args = _rows._whole_args(name, points, planes, weights, threshold)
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
        _warn_scaled_once(scaled, planes, lambda: _windows_read(planes, x, y, radius))
    return flags


def _classify_block(name, radius, weights, threshold, threads, scaled, x, y, *blocks):
    """_judge on planes handed over by Dask."""
    return _judge(name, radius, weights, threshold, threads, scaled, x, y, blocks)


def _classify_region(name, radius, weights, threshold, threads, scaled, x, y, source, axis,
                     rows, cols):
    """_judge on a region read straight from the source (only channel 2 for
    stillcull)."""
    channels = _rows._planes_read(name)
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


def _checked_points(name, points, planes, weights, threshold, threads=None):
    """The whole call's checks of every argument, the planes' forms included
    (no pixel is read), its inputs numbered as the Dask call's plane form
    numbers them; the points as an (n, 2) float64 array."""
    points = _points_array(points)
    check_args = _rows._whole_args(name, points, map(_form, planes), weights, threshold)
    _rows._check(name, *check_args, threads=threads, input_numbers=_rows._input_numbers(name))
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


def _flags_of(name, count, tasks, offsets, order, splits, where):
    """The lazy flags gathered from the chunks' tasks."""
    flags = dask.delayed(_gather_flags, pure=True)(count, order, splits, offsets, where, *tasks)
    return da.from_delayed(flags, shape=(count,), dtype=np.float64,
                           meta=np.empty((0,), np.float64))


def _no_fitting_window(count):
    return da.from_array(np.full(count, 2.0), chunks=max(count, 1))


def _block_coordinates(x, y, row0, col0):
    # Block coordinates fit in 32 bits: a chunk is far smaller than 2**31.
    return (x - col0).astype(np.int32), (y - row0).astype(np.int32)


def classify_planes(name, args, *, threads, min_chunk):
    """The flags of the plane form's arguments `args`, lazily."""
    given = _rows._plane_form_args(name, args)
    weights, threshold = given["weights"], given["threshold"]
    min_chunk = _checked_min_chunk(name, min_chunk)
    # The planes read: the whole call's inputs, and the Dask call's numbers.
    numbers, names = _rows._plane_numbers_and_names(name)
    planes = [_as_dask_plane(p, n, m) for p, n, m in zip(given["plane"], numbers, names)]
    _check_known_sizes(name, planes, numbers, names)
    points = _checked_points(name, given["points"], planes, weights, threshold, threads)
    count = points.shape[0]
    radius = _rows._row(name)["radius"]
    rows, cols = planes[0].shape
    row_halo, row_chunks = _chunks._halo_and_chunks(planes[0].chunks[0], radius, min_chunk)
    col_halo, col_chunks = _chunks._halo_and_chunks(planes[0].chunks[1], radius, min_chunk)
    groups, order, splits = _points_by_chunk(points, radius, rows, cols, row_chunks, col_chunks)
    if not groups:
        return _no_fitting_window(count)
    row_starts, col_starts = _starts(row_chunks), _starts(col_chunks)
    planes = [p.rechunk((row_chunks, col_chunks)) for p in planes]
    halved = [da.overlap.overlap(p, depth={0: row_halo, 1: col_halo}, boundary="none").to_delayed()
              for p in planes]
    block = functools.partial(_classify_block, name, radius, weights, threshold, threads,
                              _per_task_scaled(name, _rows._planes_named(name)))
    tasks, offsets = [], []
    for i, j, x, y in groups:
        row0 = row_starts[i] - (row_halo if i > 0 else 0)
        col0 = col_starts[j] - (col_halo if j > 0 else 0)
        offsets.append((row0, col0))
        tasks.append(dask.delayed(block, pure=True)(*_block_coordinates(x, y, row0, col0),
                                                    *(h[i, j] for h in halved)))
    return _flags_of(name, count, tasks, offsets, order, splits, _rows._planes_where(name))


def classify_image(name, args, *, threads, min_chunk, channel_axis, chunks):
    """The flags of the image form's arguments `args`, lazily."""
    given = _rows._image_form_args(name, args)
    weights, threshold = given["weights"], given["threshold"]
    number = _rows._image_number(name)
    which = f"input {number} (image)"
    min_chunk = _checked_min_chunk(name, min_chunk)
    channel_axis = -1 if channel_axis is None else channel_axis
    points = _points_array(given["points"])
    before = tuple(points if kind == "points" else value
                   for kind, value in zip(_rows._image_kinds(name), given["before"]))
    after = given["after"]
    image = _image_array(name, given["image"], before, after, channel_axis, threads)
    _whole_call_checks(name, before, image, after, channel_axis, threads, number)
    image = _Image(name, image, channel_axis, chunks)
    points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    count = points.shape[0]
    radius = _rows._row(name)["radius"]
    if image.source is None:
        return _classify_dask_image(name, points, image, radius, weights, threshold, threads,
                                    min_chunk, which, number)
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
    row_ranges = _chunks._halo_ranges(row_chunks, radius, image.rows)
    col_ranges = _chunks._halo_ranges(col_chunks, radius, image.cols)
    scaled = _scaled_at_build(image, which, name, _rows._planes_read(name),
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
    layer[(flags_name, 0)] = (_gather_flags, count, order, splits, offsets,
                              (number, image.axis), *keys)
    graph = HighLevelGraph({flags_name: layer}, {flags_name: set()})
    return da.Array(graph, flags_name, ((count,),), meta=np.empty((0,), np.float64))


def _classify_dask_image(name, points, image, radius, weights, threshold, threads, min_chunk,
                         which, number):
    """The classifier on a Dask image that cannot be read by region: one
    overlap of the image's channels (channel 2 alone for stillcull), each
    chunk read once."""
    row_halo, row_chunks = _chunks._halo_and_chunks(image.chunks[0], radius, min_chunk)
    col_halo, col_chunks = _chunks._halo_and_chunks(image.chunks[1], radius, min_chunk)
    groups, order, splits = _points_by_chunk(points, radius, image.rows, image.cols,
                                             row_chunks, col_chunks)
    if not groups:
        return _no_fitting_window(points.shape[0])
    array = image.array
    read = _rows._planes_read(name)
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
                              threads, _per_task_scaled(name, which), axis)
    tasks, offsets = [], []
    for i, j, x, y in groups:
        row0 = row_starts[i] - (row_halo if i > 0 else 0)
        col0 = col_starts[j] - (col_halo if j > 0 else 0)
        offsets.append((row0, col0))
        piece = halved[_with_axis(axis, 0, (i, j))]
        tasks.append(dask.delayed(block, pure=True)(*_block_coordinates(x, y, row0, col0), piece))
    return _flags_of(name, points.shape[0], tasks, offsets, order, splits, (number, axis))


def _classify_block_of_channels(name, radius, weights, threshold, threads, scaled, axis, x, y,
                                block):
    """_judge on a block of the channels the classifier reads (channel 2
    alone for stillcull, all three for moodcull)."""
    read = _rows._planes_read(name)
    channels = tuple(p - read[0] for p in read) if len(read) < 3 else read
    return _judge(name, radius, weights, threshold, threads, scaled, x, y,
                  _planes_of(block, axis, channels))
