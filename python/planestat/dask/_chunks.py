"""Chunks: merging short runs, halos, and where each chunk starts."""

import dask.array as da
import numpy as np

MIN_CHUNK = 256  # shortest chunk side mapped when neighbours can be merged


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


def _with_axis(axis, channel, spatial):
    """An index, chunks or depth of a 3-D image: `channel` at the channel
    axis, the two entries of `spatial` (rows, cols) at the others."""
    entries = list(spatial)
    entries.insert(axis, channel)
    return tuple(entries)


def _spatial(axis, entries):
    """The (rows, cols) entries of an image's shape or chunks."""
    return tuple(entry for k, entry in enumerate(entries) if k != axis)
