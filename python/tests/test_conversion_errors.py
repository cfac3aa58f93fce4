"""Arguments NumPy cannot convert: NumPy's own TypeError or ValueError, with the
argument's place and an identifier, NumPy's error as the cause; an interrupt
during a conversion, or a MemoryError for a copy too large, goes up unchanged."""

import subprocess
import sys

import numpy as np
import pytest

import planestat

P = np.full((30, 30), 100.0)
IMAGE = np.full((30, 30, 3), 100.0)
W = [1.0, 1.0, 1.0]
POINTS = [[15.0, 15.0]]


class ArrayRefusing:
    """An object whose __array__ raises the error it was given."""

    def __init__(self, error):
        self.error = error

    def __array__(self, *args, **kwargs):
        raise self.error


class ScalarRefusing(ArrayRefusing):
    """A NumPy-like scalar (it has a dtype) whose conversion fails."""

    dtype = np.dtype(np.float64)


# Values NumPy refuses to convert, and the error NumPy gives for each.
UNCONVERTIBLE = {
    "ragged list": [[1, 2], [3]],
    "ragged nested list": [[[1.0, 2.0]], [3.0, 4.0]],
    "ragged tuples": ((1, 2), (3, 4, 5)),
    "sequence of arrays of two shapes": [np.zeros(2), np.zeros(3)],
    "__array__ raising ValueError": ArrayRefusing(ValueError("no array of this")),
    "__array__ raising TypeError": ArrayRefusing(TypeError("cannot be an array")),
}

# (function, the call with the bad value at `input`, input number, argument name)
PLACES = [
    ("rimvane", lambda bad: planestat.rimvane(bad, 0.5), 1, "edge-element vectors"),
    ("ringsample", lambda bad: planestat.ringsample(bad), 1, "contour points"),
    ("driftgauge", lambda bad: planestat.driftgauge(POINTS, bad), 2, "second contour"),
    ("anchorfield", lambda bad: planestat.anchorfield(P, bad, P, W, 0.5), 2, "plane 1"),
    ("vigorfield", lambda bad: planestat.vigorfield(bad, W, 0.5), 1, "image"),
    ("vigorsheet", lambda bad: planestat.vigorsheet(P, P, P, bad, 0.5), 4, "weights"),
    ("moodcull", lambda bad: planestat.moodcull(POINTS, bad, W, 0.5), 2, "image"),
    ("stillcull", lambda bad: planestat.stillcull(bad, P, 0.5), 1, "points"),
    ("stillcull", lambda bad: planestat.stillcull(POINTS, None, None, bad, 0.5), 4, "plane 2"),
]


def numpy_error(value):
    with pytest.raises((TypeError, ValueError)) as raised:
        np.asarray(value)
    return raised.value


@pytest.mark.parametrize("value", list(UNCONVERTIBLE), ids=list(UNCONVERTIBLE))
@pytest.mark.parametrize("name, call, input_number, argument", PLACES,
                         ids=[f"{p[0]} input {p[2]}" for p in PLACES])
def test_numpys_error_with_the_arguments_place(name, call, input_number, argument, value):
    bad = UNCONVERTIBLE[value]
    expected = numpy_error(bad)
    kind = TypeError if isinstance(expected, TypeError) else ValueError
    with pytest.raises(kind) as raised:
        call(bad)
    error = raised.value
    assert error.identifier == f"planestat:{name}:notConvertible"
    assert str(error) == (f"input {input_number} ({argument}) of {name} cannot be read as a "
                          f"NumPy array: {expected}")
    assert type(error.__cause__) is type(expected)
    assert str(error.__cause__) == str(expected)


def test_the_ragged_list_of_the_report():
    with pytest.raises(ValueError, match=r"inhomogeneous shape") as raised:
        planestat.rimvane([[1, 2], [3]], 0.5)
    assert raised.value.identifier == "planestat:rimvane:notConvertible"
    assert str(raised.value).startswith(
        "input 1 (edge-element vectors) of rimvane cannot be read as a NumPy array: "
        "setting an array element with a sequence.")


@pytest.mark.parametrize("error", [ValueError("not a number"), TypeError("no float")],
                         ids=["ValueError", "TypeError"])
def test_a_threshold_that_fails_to_convert(error):
    with pytest.raises(type(error)) as raised:
        planestat.anchorfield(IMAGE, W, ScalarRefusing(error))
    assert raised.value.identifier == "planestat:anchorfield:notConvertible"
    assert str(raised.value) == ("input 3 (threshold) of anchorfield cannot be read as a NumPy "
                                 f"array: {error}")
    assert raised.value.__cause__ is error


# Values NumPy converts, to arrays of no real dtype: refused by kind.
NOT_REAL = [
    ("objects", [[object(), object()]], "object"),
    ("text", [["a", "b"]], "<U1"),
    ("numbers and text", [[1, "a"]], "<U21"),
    ("a dict", {"x": 1}, "object"),
    ("nested lists of arrays as objects", np.array([np.zeros(2), None], dtype=object), "object"),
]


@pytest.mark.parametrize("value, dtype", [c[1:] for c in NOT_REAL], ids=[c[0] for c in NOT_REAL])
def test_arrays_of_no_real_dtype_are_refused_by_kind(value, dtype):
    with pytest.raises(TypeError) as raised:
        planestat.ringsample(value)
    assert raised.value.identifier == "planestat:ringsample:notRealDouble"
    assert str(raised.value) == ("input 1 (contour points) must be a real, full double, integer "
                                 f"or float32 array, not {dtype}")
    with pytest.raises(TypeError) as raised:
        planestat.anchorfield(value, W, 0.5)
    assert raised.value.identifier == "planestat:anchorfield:notRealDouble"
    assert str(raised.value) == (
        "input 1 (image) must be an array of real numbers (float64, float32, an integer or bool "
        f"dtype), not {dtype}; pass a.astype(np.float64)")


class Stop(BaseException):
    """A BaseException that is not an Exception, as SystemExit is."""


# Errors that are not about the argument's shape or kind: raised as they are.
UNCHANGED = [KeyboardInterrupt(), Stop("stop"), SystemExit(3), RuntimeError("broken __array__")]


@pytest.mark.parametrize("error", UNCHANGED, ids=[type(e).__name__ for e in UNCHANGED])
@pytest.mark.parametrize("name, call, input_number, argument", PLACES,
                         ids=[f"{p[0]} input {p[2]}" for p in PLACES])
def test_other_errors_during_a_conversion_go_up_unchanged(name, call, input_number, argument,
                                                          error):
    with pytest.raises(type(error)) as raised:
        call(ArrayRefusing(error))
    assert raised.value is error
    assert not hasattr(raised.value, "identifier")


def test_an_interrupted_threshold_conversion_goes_up_unchanged():
    interrupt = KeyboardInterrupt()
    with pytest.raises(KeyboardInterrupt) as raised:
        planestat.rimvane(POINTS, ScalarRefusing(interrupt))
    assert raised.value is interrupt


# Inputs whose Fortran-ordered float64 (or uint8) copy cannot be made under a
# 4 GiB address space: broadcast views of one value, of a few bytes each.
TOO_LARGE_TO_COPY = {
    "float32 image": "planestat.vigorfield(np.broadcast_to(np.float32(7), (40000, 40000, 3)), "
                     "W, 0.5)",
    "uint8 planes": "planestat.anchorfield(*[np.broadcast_to(np.uint8(7), (90000, 90000))] * 3, "
                    "W, 0.5)",
    "points": "planestat.ringsample(np.broadcast_to(1.0, (10**9, 2)))",
    "second contour": "planestat.driftgauge([[1.0, 0.0]], np.broadcast_to(1.0, (10**9, 2)))",
    "classifier points": "planestat.stillcull(np.broadcast_to(1.0, (10**9, 2)), "
                         "np.zeros((5, 5)), 0.5)",
}

MEMORY_CHILD = """
import resource
import numpy as np
import planestat

W = [1.0, 1.0, 1.0]
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
try:
    {call}
    print("no error")
except BaseException as error:
    print(type(error).__name__, hasattr(error, "identifier"))
"""


@pytest.mark.parametrize("call", list(TOO_LARGE_TO_COPY.values()), ids=list(TOO_LARGE_TO_COPY))
def test_a_copy_too_large_raises_memory_error(call):
    # In a child process: the address-space limit keeps the test machine safe.
    child = subprocess.run([sys.executable, "-c", MEMORY_CHILD.format(call=call)],
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == ["MemoryError", "False"]
