"""The type stub of planestat.dask (dask/__init__.pyi), rendered from the rows
of the core's table as the functions are made from them (_functions).

The shipped stub is this rendering: a test compares the two, so a new row
that is not rendered into the stub fails. To write it again:
``python -c "import planestat.dask._stubs as s; s.write()"``.
"""

import os

from . import _functions, _rows

HEADER = '''\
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
'''

# The type of each kind of input, and of each keyword.
_KIND_TYPES = {"points": "DaskPoints", "plane": "DaskPlane", "image": "DaskImage",
               "weights": "Weights3", "threshold": "Real"}
_KEYWORD_TYPES = {"out_dtype": "MapForm", "threads": "Optional[int]", "min_chunk": "int",
                  "channel_axis": "int", "chunks": "Chunks"}
_WIDTH = 99


def _definition(name, parameters, kinds, image_form):
    """One `def` of the stub, its parameters wrapped under the first."""
    plane_alone = _functions.one_form(name)
    items = []
    for parameter, kind in zip(parameters, kinds):
        shown = _KIND_TYPES[kind]
        if kind == "image" and plane_alone:
            shown = "Union[DaskImage, DaskPlane]"
        items.append(f"{parameter}: {shown}")
    items.append("*")
    items += [f"{k}: {_KEYWORD_TYPES[k]} = ..."
              for k, _ in _functions.keywords(name, image_form=image_form)]
    head = f"def {name}("
    pieces = [item + "," for item in items[:-1]] + [items[-1] + ") -> da.Array: ..."]
    lines, line = [], head
    for piece in pieces:  # as many whole parameters on a line as fit
        if line != head and not line.endswith(" ") and len(line) + 1 + len(piece) > _WIDTH:
            lines.append(line)
            line = " " * len(head)
        elif line != head and line.strip():
            line += " "
        line += piece
    return "\n".join(lines + [line])


def _function(name):
    image_form = _rows._image_form(name)
    image_kinds = _rows._image_kinds(name)
    if _functions.one_form(name):
        return [_definition(name, image_form, image_kinds, True)]
    plane_kinds = [kind for kind in _rows._row(name)["kinds"] if kind != "unread plane"]
    return ["@overload\n" + _definition(name, image_form, image_kinds, True),
            "@overload\n" + _definition(name, _rows._plane_form(name), plane_kinds, False)]


def render():
    """The stub's text, from the table's rows."""
    definitions = [d for name in _functions.dask_rows() for d in _function(name)]
    return HEADER + "\n" + "\n".join(definitions) + "\n"


def path():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "__init__.pyi")


def write():
    with open(path(), "w", encoding="utf-8") as stub:
        stub.write(render())
