"""Points and weights of any integer or float32 dtype are read as the doubles
they hold exactly: the same bits as the float64 array of the same values.
Planes take every real dtype too (test_plane_dtypes.py)."""

import numpy as np
import pytest

import planestat
from conftest import assert_same_bits, textured_planes

DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64,
          np.float16, np.float32]


@pytest.fixture(scope="module")
def planes():
    return textured_planes(np.random.default_rng(12), 70, 64)


def grid_points():
    # Whole coordinates from 0 to 69 (uint8 and int8 hold them), inside and at the edges.
    x, y = np.meshgrid(np.arange(0, 64, 5), np.arange(0, 70, 6))
    return np.column_stack([x.ravel(), y.ravel()])


def contour():
    # Directions all round, with whole coordinates of either sign (unsigned
    # dtypes get the contour moved into the first quadrant).
    t = np.arange(0, 360, 7) * np.pi / 180
    return np.round(np.column_stack([40 * np.cos(t), 25 * np.sin(t)]))


def as_dtype(values, dtype):
    values = np.asarray(values)
    if np.issubdtype(dtype, np.unsignedinteger):
        values = values - min(values.min(), 0)
    converted = values.astype(dtype)
    assert (converted.astype(np.float64) == values).all(), "the fixture must convert exactly"
    return converted


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_points_of_any_exact_dtype_give_the_float64_bits(planes, dtype):
    p0, p1, p2 = planes
    given = as_dtype(grid_points(), dtype)
    kept = given.copy()
    doubles = given.astype(np.float64)
    weights = [0.3, 0.3, 0.4]
    assert_same_bits(planestat.stillcull(given, None, None, p2, 0.02),
                     planestat.stillcull(doubles, None, None, p2, 0.02))
    assert_same_bits(planestat.moodcull(given, p0, p1, p2, weights, 0.9),
                     planestat.moodcull(doubles, p0, p1, p2, weights, 0.9))
    ring = as_dtype(contour(), dtype)
    ring_doubles = ring.astype(np.float64)
    assert_same_bits(planestat.ringsample(ring), planestat.ringsample(ring_doubles))
    assert_same_bits(planestat.rimvane(ring, 2.0), planestat.rimvane(ring_doubles, 2.0))
    assert planestat.driftgauge(ring, given) == planestat.driftgauge(ring_doubles, doubles)
    np.testing.assert_array_equal(given, kept)


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_weights_of_any_exact_dtype_give_the_float64_bits(planes, dtype):
    p0, p1, p2 = planes
    weights = np.array([1, 0, 2], dtype)
    doubles = weights.astype(np.float64)
    for name in ("anchorfield", "vigorfield", "vigorsheet"):
        function = getattr(planestat, name)
        assert_same_bits(function(p0, p1, p2, weights, 1.5), function(p0, p1, p2, doubles, 1.5))
    points = grid_points().astype(np.float64)
    assert_same_bits(planestat.moodcull(points, p0, p1, p2, weights, 1.5),
                     planestat.moodcull(points, p0, p1, p2, doubles, 1.5))


def test_large_integers_are_read_when_a_double_holds_them_exactly():
    # 2**60 and -2**63 are doubles; 2**53 + 1 and 2**63 - 1 are not.
    exact = np.array([[2**60, -2**63], [3, 4]], np.int64)
    assert_same_bits(planestat.ringsample(exact), planestat.ringsample(exact.astype(np.float64)))
    for value in (2**53 + 1, 2**63 - 1, -(2**53) - 1):
        with pytest.raises(ValueError) as raised:
            planestat.ringsample(np.array([[value, 1], [3, 4]], np.int64))
        assert raised.value.identifier == "planestat:ringsample:inexactValue"
        assert str(value) in str(raised.value)
    big = np.array([[2**63, 0], [2**64 - 2**11, 1]], np.uint64)   # both doubles exactly
    assert_same_bits(planestat.ringsample(big), planestat.ringsample(big.astype(np.float64)))
