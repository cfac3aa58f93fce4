from typing import Sequence, Union

import dask.array as da
import numpy as np
import numpy.typing as npt

DaskPlane = Union[da.Array, npt.NDArray[np.float64], npt.NDArray[np.uint8]]
Weights3 = Union[npt.NDArray[np.float64], Sequence[float]]
Real = Union[float, int, bool, np.floating, np.integer, np.bool_]

def anchorfield(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
                threshold: Real) -> da.Array: ...
def vigorfield(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
               threshold: Real) -> da.Array: ...
def vigorsheet(plane0: DaskPlane, plane1: DaskPlane, plane2: DaskPlane, weights: Weights3,
               threshold: Real) -> da.Array: ...
