"""Planes that look scaled to 0..1 warn with ValuesScaledWarning and still give
the defined result; grey-level and uint8 planes never warn."""

import warnings

import numpy as np
import pytest

import planestat
from conftest import assert_same_bits

W = [1.0, 0.5, 0.25]


def grey_planes(rows=50, cols=48):
    k = np.arange(rows * cols, dtype=np.float64).reshape((cols, rows)).T
    return [np.mod(k * 37 + p * 11, 256) for p in range(3)]


# Each window function on three planes; points inside the planes for the classifiers.
POINTS = np.array([[25.0, 25.0], [24.0, 26.0]])
CALLS = {
    "anchorfield": lambda p: planestat.anchorfield(p[0], p[1], p[2], W, 0.5),
    "vigorfield": lambda p: planestat.vigorfield(p[0], p[1], p[2], W, 0.5),
    "vigorsheet": lambda p: planestat.vigorsheet(p[0], p[1], p[2], W, 0.5),
    "stillcull": lambda p: planestat.stillcull(POINTS, None, None, p[2], 0.01),
    "moodcull": lambda p: planestat.moodcull(POINTS, p[0], p[1], p[2], W, 0.5),
}


def call_recording(function, planes):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = CALLS[function](planes)
    return result, [w for w in caught if issubclass(w.category, planestat.ValuesScaledWarning)]


@pytest.mark.parametrize("function", sorted(CALLS))
def test_scaled_planes_warn_and_give_the_defined_result(function):
    scaled = [p / 255.0 for p in grey_planes()]
    result, caught = call_recording(function, scaled)
    assert len(caught) == 1
    message = str(caught[0].message)
    assert message.startswith(function + ": every pixel read from input")
    assert "look scaled to 0..1" in message
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", planestat.ValuesScaledWarning)
        assert_same_bits(result, CALLS[function](scaled))


@pytest.mark.parametrize("function", sorted(CALLS))
@pytest.mark.parametrize(
    "case",
    [
        "grey levels",
        "uint8 among scaled planes",
        "only 0 and 1",
        "one pixel read above 1",
    ],
)
def test_planes_that_do_not_look_scaled_never_warn(function, case):
    planes = grey_planes()
    if case == "uint8 among scaled planes":
        planes = [p / 255.0 for p in planes]
        planes[2] = grey_planes()[2].astype(np.uint8)
    elif case == "only 0 and 1":
        planes = [np.mod(p, 2) for p in planes]
    elif case == "one pixel read above 1":
        planes = [p / 255.0 for p in planes]
        for p in planes:
            p[25, 25] = 2.0  # inside every call's windows
    _, caught = call_recording(function, planes)
    assert caught == []


def test_a_warning_filter_can_make_it_an_error():
    scaled = [p / 255.0 for p in grey_planes()]
    with warnings.catch_warnings():
        warnings.simplefilter("error", planestat.ValuesScaledWarning)
        with pytest.raises(planestat.ValuesScaledWarning):
            planestat.anchorfield(scaled[0], scaled[1], scaled[2], W, 0.5)


def test_pixels_outside_every_window_are_not_judged():
    # vigorfield's windows read rows and columns 7 to M - 8: grey levels in
    # rows 0 to 6 are never read, so the pixels read are 0..1 fractions.
    planes = [np.full((30, 30), 0.5) for _ in range(3)]
    for p in planes:
        p[6, :] = 200.0
    _, caught = call_recording("vigorfield", planes)
    assert len(caught) == 1
    planes[0][7, 7] = 200.0  # read by the first window
    _, caught = call_recording("vigorfield", planes)
    assert caught == []
