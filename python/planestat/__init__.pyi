from typing import Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

from . import dask as dask  # imported on first use

# A plane: a 2-D float64 or uint8 array (lists are converted to float64).
Plane = Union[npt.NDArray[np.float64], npt.NDArray[np.uint8], Sequence[Sequence[float]]]
# Points: an (n, 2) array of rows [x, y], float or integer (read exactly as doubles).
PointList = Union[npt.NDArray[np.floating], npt.NDArray[np.integer], Sequence[Sequence[float]]]
Weights3 = Union[npt.NDArray[np.floating], npt.NDArray[np.integer], Sequence[float]]
Real = Union[float, int, bool, np.floating, np.integer, np.bool_]

class ValuesScaledWarning(UserWarning): ...

def anchorfield(plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3,
                threshold: Real, *,
                threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
def vigorfield(plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3,
               threshold: Real, *,
               threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
def vigorsheet(plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3,
               threshold: Real, *,
               threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
def stillcull(points: PointList, plane0: object, plane1: object, plane2: Plane,
              threshold: Real, *,
              threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
def moodcull(points: PointList, plane0: Plane, plane1: Plane, plane2: Plane, weights: Weights3,
             threshold: Real, *,
             threads: Optional[int] = None) -> npt.NDArray[np.float64]: ...
def ringsample(points: PointList) -> npt.NDArray[np.float64]: ...
def driftgauge(first: PointList, second: PointList) -> float: ...
def rimvane(edgels: PointList, threshold: Real) -> npt.NDArray[np.float64]: ...
def default_thread_count() -> int: ...
