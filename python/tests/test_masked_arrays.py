"""Masked arrays (numpy.ma) are refused with a TypeError naming the argument,
for every argument of every function: the core would read the masked values
and drop the mask without a word."""

import numpy as np
import pytest

import planestat

P = np.full((30, 30), 100.0)
IMAGE = np.full((30, 30, 3), 100.0)
W = np.ones(3)
POINTS = np.array([[15.0, 15.0]])
T = np.float64(0.5)


def masked(value, mask=True):
    return np.ma.masked_array(value, mask=np.broadcast_to(mask, np.shape(value)))


# (function, valid arguments, index of the argument masked, its name)
ARGUMENTS = [
    ("anchorfield", (IMAGE, W, T), 0, "image"),
    ("anchorfield", (P, P, P, W, T), 1, "plane 1"),
    ("vigorfield", (IMAGE, W, T), 1, "weights"),
    ("vigorfield", (P, P, P, W, T), 4, "threshold"),
    ("vigorsheet", (IMAGE, W, T), 2, "threshold"),
    ("vigorsheet", (P, P, P, W, T), 2, "plane 2"),
    ("stillcull", (POINTS, P, T), 0, "points"),
    ("stillcull", (POINTS, IMAGE, T), 1, "plane 2"),
    ("stillcull", (POINTS, None, None, P, T), 3, "plane 2"),
    ("moodcull", (POINTS, IMAGE, W, T), 1, "image"),
    ("moodcull", (POINTS, P, P, P, W, T), 4, "weights"),
    ("ringsample", (POINTS,), 0, "contour points"),
    ("driftgauge", (POINTS, POINTS), 1, "second contour"),
    ("rimvane", (POINTS, T), 0, "edge-element vectors"),
    ("rimvane", (POINTS, T), 1, "threshold"),
]


@pytest.mark.parametrize("mask", [True, False], ids=["masked", "mask all False"])
@pytest.mark.parametrize("name, args, index, argument", ARGUMENTS,
                         ids=[f"{a[0]} {a[3]} of {len(a[1])}" for a in ARGUMENTS])
def test_masked_arrays_are_refused(name, args, index, argument, mask):
    args = list(args)
    args[index] = masked(args[index], mask)
    with pytest.raises(TypeError) as raised:
        getattr(planestat, name)(*args)
    assert raised.value.identifier == f"planestat:{name}:maskedArray"
    assert str(raised.value) == (
        f"input {index + 1} ({argument}) of {name} is a masked array (numpy.ma.MaskedArray), "
        f"whose mask {name} cannot honour; pass a.filled(value) to choose what the masked "
        "values read as, or a.data to read them as they are")


def test_a_masked_nan_is_refused_as_masked_not_as_a_bad_pixel():
    plane = P.copy()
    plane[12, 17] = np.nan
    with pytest.raises(TypeError) as raised:
        planestat.vigorfield(P, P, np.ma.masked_invalid(plane), W, T)
    assert raised.value.identifier == "planestat:vigorfield:maskedArray"


@pytest.mark.parametrize("threshold", [np.ma.masked, np.ma.masked_array([0.5], mask=[False])],
                         ids=["np.ma.masked", "one unmasked value"])
def test_a_masked_threshold_is_refused(threshold):
    with pytest.raises(TypeError) as raised:
        planestat.moodcull(POINTS, IMAGE, W, threshold)
    assert raised.value.identifier == "planestat:moodcull:maskedArray"
    assert str(raised.value).startswith("input 4 (threshold) of moodcull is a masked array")
