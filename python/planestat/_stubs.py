"""planestat's type stubs, rendered from the core's table of calls.

``python -m planestat._stubs DIR`` writes ``__init__.pyi`` and
``_planestat.pyi`` into DIR (python/planestat in the source tree); the tests
check that the shipped stubs are these renderings, so a row added to the
table shows up in the stubs or fails the tests.
"""

import pathlib
import sys

from . import _planestat

# The type of each kind of input (planestat._planestat.calls[name]["kinds"]).
_TYPES = {"points": "PointList", "plane": "Plane", "unread plane": "object",
          "weights": "Weights3", "threshold": "Real"}

_HEADER = '''\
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

'''

_FOOTER = '''\
def default_thread_count() -> int: ...
def config() -> Dict[str, Any]: ...
def show_config() -> None: ...
'''

_COMPILED_HEADER = '''\
# The compiled module; the documented functions are planestat's.
from typing import Any, Dict, Optional, Sequence

import numpy as np
import numpy.typing as npt

# Each call's row of the core's table: family, radius, border, planes_read,
# inputs, kinds, parameters, image_inputs, image_parameters, min_points,
# output_shape, output_dtypes.
calls: Dict[str, Dict[str, Any]]
map_borders: Dict[str, int]

class ValuesScaledWarning(UserWarning): ...

# The window functions take the image form or the planes one by one: the
# count of positional arguments tells.
'''

_COMPILED_FOOTER = '''\
def bad_pixel_message(plane: int, first_plane_input: int, row: int, col: int, value: float, *,
                      channel_axis: Optional[int] = None) -> str: ...
def masked_array_message(function: str, input: int, input_name: str) -> str: ...
def inexact_value_message(input: int, input_name: str, value: int, index: Sequence[int]) -> str: ...
def values_scaled_message(which: str) -> str: ...
def check(name: str, *args: Any, channel_axis: Any = -1, threads: Any = None,
          input_numbers: Optional[Sequence[int]] = None) -> None: ...
def argument_count_error(name: str, given: int) -> TypeError: ...
def default_thread_count() -> int: ...
def runtime_config() -> Dict[str, Any]: ...
'''

def _result(row):
    """A fixed 1 x 1 output is a float; every other one an array."""
    return "float" if tuple(row["output_shape"]) == (1, 1) else "npt.NDArray[np.float64]"


def _wrapped(head, items, tail, width=100):
    """``head item, item, ...tail`` broken into lines of at most `width`,
    continuation lines aligned after the opening parenthesis."""
    indent = " " * len(head)
    lines, line = [], head
    for k, item in enumerate(items):
        text = item + ("," if k < len(items) - 1 else tail)
        joined = line + ("" if line == head else " ") + text
        if len(joined) > width and line != head:
            lines.append(line)
            line = indent + text
        else:
            line = joined
    lines.append(line)
    return "\n".join(lines) + "\n"


def _image_form(row):
    """The image form's typed parameters. Its run of planes is one argument:
    an image, or, for a call that reads one plane, that plane or an image."""
    kinds = dict(zip(row["parameters"], row["kinds"]))
    typed = []
    for name in row["image_parameters"]:
        kind = kinds.get(name, "image")
        typed.append(f"{name}: " + {"image": "Image", "plane": "Union[Plane, Image]"}.get(
            kind, _TYPES.get(kind, "object")))
    return typed


def _function(name, row):
    result = _result(row)
    plane_form = [f"{p}: {_TYPES[k]}" for p, k in zip(row["parameters"], row["kinds"])]
    if row["image_parameters"] is None:
        return _wrapped(f"def {name}(", plane_form, f") -> {result}: ...")
    keywords = ["*", "channel_axis: int = -1", "threads: Optional[int] = None"]
    return ("@overload\n"
            + _wrapped(f"def {name}(", _image_form(row) + keywords, f") -> {result}: ...")
            + "@overload\n"
            + _wrapped(f"def {name}(", plane_form + ["/"] + keywords, f") -> {result}: ..."))


def render_package(calls=None):
    """The text of planestat/__init__.pyi."""
    calls = _planestat.calls if calls is None else calls
    return _HEADER + "".join(_function(n, r) for n, r in calls.items()) + _FOOTER


def render_compiled(calls=None):
    """The text of planestat/_planestat.pyi."""
    calls = _planestat.calls if calls is None else calls
    functions = []
    for name, row in calls.items():
        if row["image_parameters"] is None:
            head = [f"{p}: object" for p in row["parameters"]]
        else:
            head = ["*args: object", "channel_axis: object = ...", "threads: object = ..."]
        functions.append(_wrapped(f"def {name}(", head, f") -> {_result(row)}: ..."))
    return _COMPILED_HEADER + "".join(functions) + _COMPILED_FOOTER


RENDERINGS = {"__init__.pyi": render_package, "_planestat.pyi": render_compiled}


def main(argv):
    directory = pathlib.Path(argv[1] if len(argv) > 1 else ".")
    for file_name, render in RENDERINGS.items():
        (directory / file_name).write_text(render())


if __name__ == "__main__":
    main(sys.argv)
