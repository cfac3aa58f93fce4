from typing import Any, Optional, Sequence, Tuple, Union, overload

import dask.array as da
import numpy as np
import numpy.typing as npt

DaskPlane = Union[da.Array, npt.NDArray[np.float64], npt.NDArray[np.uint8]]
# An (M, N, 3) image, or (3, M, N) with channel_axis=0: Dask, zarr or NumPy.
DaskImage = Union[da.Array, npt.NDArray[Any], Any]
DaskPoints = Union[da.Array, npt.NDArray[np.float64], Sequence[Sequence[float]]]
Weights3 = Union[npt.NDArray[np.float64], Sequence[float]]
Real = Union[float, int, bool, np.floating, np.integer, np.bool_]
MapForm = Union[type, np.dtype, str]
Chunks = Optional[Union[int, Tuple[Any, Any]]]

MIN_CHUNK: int

def stillcull(points: DaskPoints, image: Union[DaskImage, DaskPlane], threshold: Real, *,
              threads: Optional[int] = ..., min_chunk: int = ..., channel_axis: int = ...,
              chunks: Chunks = ...) -> da.Array: ...
@overload
def moodcull(points: DaskPoints, image: DaskImage, weights: Weights3, threshold: Real, *,
             threads: Optional[int] = ..., min_chunk: int = ..., channel_axis: int = ...,
             chunks: Chunks = ...) -> da.Array: ...
@overload
def moodcull(points: DaskPoints, plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane,
             weights: Weights3, threshold: Real, *, threads: Optional[int] = ...,
             min_chunk: int = ...) -> da.Array: ...
@overload
def anchorfield(image: DaskImage, weights: Weights3, threshold: Real, *, out_dtype: MapForm = ...,
                threads: Optional[int] = ..., min_chunk: int = ..., channel_axis: int = ...,
                chunks: Chunks = ...) -> da.Array: ...
@overload
def anchorfield(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
                threshold: Real, *, out_dtype: MapForm = ..., threads: Optional[int] = ...,
                min_chunk: int = ...) -> da.Array: ...
@overload
def vigorfield(image: DaskImage, weights: Weights3, threshold: Real, *, out_dtype: MapForm = ...,
               threads: Optional[int] = ..., min_chunk: int = ..., channel_axis: int = ...,
               chunks: Chunks = ...) -> da.Array: ...
@overload
def vigorfield(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
               threshold: Real, *, out_dtype: MapForm = ..., threads: Optional[int] = ...,
               min_chunk: int = ...) -> da.Array: ...
@overload
def vigorsheet(image: DaskImage, weights: Weights3, threshold: Real, *,
               threads: Optional[int] = ..., min_chunk: int = ..., channel_axis: int = ...,
               chunks: Chunks = ...) -> da.Array: ...
@overload
def vigorsheet(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
               threshold: Real, *, threads: Optional[int] = ...,
               min_chunk: int = ...) -> da.Array: ...
