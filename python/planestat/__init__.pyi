from typing import Any, Dict, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

from . import dask as dask  # imported on first use

# Pixels: any real dtype whose values are doubles (uint8 on its fast path,
# float64, float32, float16, any integer width, bool; lists are converted).
Pixels = Union[npt.NDArray[np.floating], npt.NDArray[np.integer], npt.NDArray[np.bool_]]
# A plane: a 2-D array of pixels.
Plane = Union[Pixels, Sequence[Sequence[float]]]
# An image: an (M, N, 3) array of pixels, or (3, M, N) with channel_axis=0.
Image = Union[Pixels, Sequence[Sequence[Sequence[float]]]]
# Points: an (n, 2) array of rows [x, y], float or integer (read exactly as doubles).
PointList = Union[npt.NDArray[np.floating], npt.NDArray[np.integer], Sequence[Sequence[float]]]
Weights3 = Union[npt.NDArray[np.floating], npt.NDArray[np.integer], Sequence[float]]
Real = Union[float, int, bool, np.floating, np.integer, np.bool_]

class ValuesScaledWarning(UserWarning): ...

@overload
def stillcull(points: PointList, plane2: Union[Plane, Image], threshold: Real, *,
              channel_axis: int = -1, threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def stillcull(points: PointList, plane0: object, plane1: object, plane2: Plane, threshold: Real, /,
              *, channel_axis: int = -1,
              threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def moodcull(points: PointList, image: Image, weights: Weights3, threshold: Real, *,
             channel_axis: int = -1, threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def moodcull(points: PointList, plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3,
             threshold: Real, /, *, channel_axis: int = -1,
             threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def anchorfield(image: Image, weights: Weights3, threshold: Real, *, channel_axis: int = -1,
                threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def anchorfield(plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3, threshold: Real, /,
                *, channel_axis: int = -1,
                threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def vigorfield(image: Image, weights: Weights3, threshold: Real, *, channel_axis: int = -1,
               threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def vigorfield(plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3, threshold: Real, /,
               *, channel_axis: int = -1,
               threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def vigorsheet(image: Image, weights: Weights3, threshold: Real, *, channel_axis: int = -1,
               threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
@overload
def vigorsheet(plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3, threshold: Real, /,
               *, channel_axis: int = -1,
               threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
def ringsample(points: PointList) -> npt.NDArray[np.float64]: ...
def driftgauge(first: PointList, second: PointList) -> float: ...
def rimvane(edgels: PointList, threshold: Real) -> npt.NDArray[np.float64]: ...
def default_thread_count() -> int: ...
def config() -> Dict[str, Any]: ...
def show_config() -> None: ...
