"""Image sources: an image of three channels held as a Dask, zarr or NumPy
array, and reading a region of it straight from its source."""

import operator

import dask.array as da
import numpy as np

from .. import _planestat, _regions
from . import _rows
from ._chunks import _spatial, _with_axis
from ._checks import _check_known_size, _checked_chunks, _form


def _channel_axis(channel_axis):
    """channel_axis as 0, 1 or 2, once the whole call's checks have passed
    it (an integer from -3 to 2, as scikit-image takes it)."""
    return (operator.index(channel_axis) + 3) % 3


def _whole_call_checks(name, before, image, after, channel_axis, threads, number):
    """The whole call's checks of every argument, the image's form (shape
    and dtype) included, by _planestat.check: a bad argument raises the
    whole call's exception, identifier and text; no pixel is read. `before`
    and `after` are the arguments around the image, input `number`."""
    _check_known_size(name, image, number, "image")
    _rows._check(name, *before, _form(image), *after, channel_axis=channel_axis,
                 threads=threads)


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

    def __init__(self, function_name, image, channel_axis, chunks):
        # The whole call's checks have passed the image (_whole_call_checks):
        # 3-D, of known size, three channels along channel_axis.
        axis = _channel_axis(channel_axis)
        shape = tuple(int(size) for size in image.shape)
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
