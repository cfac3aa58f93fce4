"""Checks of the Dask calls' own arguments and the errors they raise, with
identifiers planestat:<fn>:<reason>."""

import functools
import inspect
import math
import numbers
import operator
import reprlib

import dask.array as da
import numpy as np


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


def _dimensions(image):
    """The dimensions of an array, or of what NumPy makes of an array_like
    (None when it makes nothing)."""
    if hasattr(image, "ndim"):
        return image.ndim
    try:
        return np.ndim(image)
    except (TypeError, ValueError, OverflowError):
        return None
