"""The hand-written prose of the Dask functions' docstrings, by name.

Each text follows the lines that every Dask docstring starts with (the image
form's signature and a title, made from the call's row: _functions). Numbers
that the row holds are placeholders filled from it: %(border)s (the map's
border, the halo of each chunk), %(radius)s (the window's radius) and %(side)s
(the window's side); the shared pieces of planestat._docs are named as there.
A row without prose here gets a plain docstring made from the row.
"""

PROSE = {}

# What the whole-image call's help explains, for the See Also of the maps
# that point to anchorfield's Raises.
MEANINGS = {"vigorfield": "map means", "vigorsheet": "scores mean"}

PROSE["anchorfield"] = """\
%(dask_map_result)s
whatever the chunking: each chunk is mapped with a halo of %(border)s (the map's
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

PROSE["vigorfield"] = """\
%(dask_map_result)s
whatever the chunking: each chunk is mapped with a halo of %(border)s (the map's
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

PROSE["vigorsheet"] = """\
Returns a lazy float64 Dask array whose every element is bit-identical
to the whole-image call ``planestat.vigorsheet(image, weights,
threshold)``, whatever the chunking: each chunk is mapped with a halo of
%(border)s (the map's border). The three planes may also be given one by one:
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

PROSE["stillcull"] = """\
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
it; a point whose %(side)s x %(side)s window leaves the image (NaN, infinite or
outside coordinates included) gets 2 without any task, as in the whole
call. The others are grouped by the chunk that holds them, and each
chunk is judged by one whole call on the chunk with a halo of %(radius)s (the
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

PROSE["moodcull"] = """\
Returns the lazy (n,) float64 flags, bit-identical to the whole call
``planestat.moodcull(points, image, weights, threshold)`` and in the
caller's order. Only the chunks that hold points are read, with a halo
of %(radius)s (the %(side)s x %(side)s window's radius). The three planes may also be given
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
describe, with a window radius of %(radius)s.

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
