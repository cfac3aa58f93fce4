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
border (%(borders)s) taken from its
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

from .. import _planestat
from . import _functions
from ._chunks import MIN_CHUNK

# Used by the tests of the chunking and of the table's rows.
from ._chunks import _merged_chunks  # noqa: F401
from ._rows import _whole_args  # noqa: F401


def _borders():
    """Each map's border, as the help above says it: "5 for anchorfield and
    vigorsheet, 10 for vigorfield"."""
    by_border = {}
    for name in _functions.dask_rows():
        row = _planestat.calls[name]
        if row["family"] == "map":
            by_border.setdefault(row["border"], []).append(name)
    return ", ".join(
        f"{border} for " + (" and ".join(names) if len(names) < 3
                            else ", ".join(names[:-1]) + " and " + names[-1])
        for border, names in by_border.items())


__doc__ = __doc__.replace("%(borders)s", _borders())

# One function for each map and classifier of the core's table, in its order.
for _name in _functions.dask_rows():
    globals()[_name] = _functions.make(_name, __name__)
del _name

__all__ = [*_functions.dask_rows(), "MIN_CHUNK"]


def __dir__():
    return sorted(__all__)
