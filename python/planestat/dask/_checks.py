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


def _form(array):
    """What the whole call's check (_planestat.check) reads of a plane or an
    image: its shape and dtype, never its pixels. A Dask array is given as a
    NumPy array of its shape and dtype that holds one value (broadcast, so
    nothing is computed or held), masked where its chunks are: the check then
    refuses it as the whole call refuses a masked array (maskedArray). A
    NumPy or zarr array is given as it is."""
    if not isinstance(array, da.Array):
        return array
    form = np.broadcast_to(np.zeros((), array.dtype), array.shape)
    return np.ma.masked_array(form) if _is_masked(array) else form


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


def _check_known_sizes(function_name, planes, numbers, names):
    """Every plane of known size: the whole call's check reads their shapes."""
    for plane, number, name in zip(planes, numbers, names):
        _check_known_size(function_name, plane, number, name)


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
