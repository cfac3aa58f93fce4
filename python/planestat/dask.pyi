from typing import Optional, Sequence, Union

import dask.array as da
import numpy as np
import numpy.typing as npt

DaskPlane = Union[da.Array, npt.NDArray[np.float64], npt.NDArray[np.uint8]]
DaskPoints = Union[da.Array, npt.NDArray[np.float64], Sequence[Sequence[float]]]
Weights3 = Union[npt.NDArray[np.float64], Sequence[float]]
Real = Union[float, int, bool, np.floating, np.integer, np.bool_]
MapForm = Union[type, np.dtype, str]

MIN_CHUNK: int

def anchorfield(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
                threshold: Real, *, out_dtype: MapForm = ..., threads: Optional[int] = ...,
                min_chunk: int = ...) -> da.Array: ...
def vigorfield(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
               threshold: Real, *, out_dtype: MapForm = ..., threads: Optional[int] = ...,
               min_chunk: int = ...) -> da.Array: ...
def vigorsheet(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
               threshold: Real, *, threads: Optional[int] = ...,
               min_chunk: int = ...) -> da.Array: ...
def stillcull(points: DaskPoints, plane2: DaskPlane, threshold: Real, *,
              threads: Optional[int] = ..., min_chunk: int = ...) -> da.Array: ...
def moodcull(points: DaskPoints, plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane,
             weights: Weights3, threshold: Real, *, threads: Optional[int] = ...,
             min_chunk: int = ...) -> da.Array: ...
