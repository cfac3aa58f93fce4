"""Bad input: a TypeError or ValueError with the Octave function's wording
(pixel places as NumPy indexes) and an identifier, never a crash, and the input
left as it was."""

import numpy as np
import pytest

import planestat

P = np.full((30, 30), 100.0)
W = [1.0, 1.0, 1.0]
POINTS = np.array([[15.0, 15.0]])


def with_nan(row, col):
    plane = P.copy()
    plane[row, col] = np.nan
    return plane


# (call, error type, identifier, message)
BAD_CALLS = [
    ("complex plane", lambda: planestat.vigorsheet(P, P, P + 0j, W, 0.5), TypeError,
     "planestat:vigorsheet:notRealDouble",
     "input 3 (plane 2) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not complex128; pass np.real(a) or a.astype(np.float64)"),
    ("object plane", lambda: planestat.vigorfield(P, P.astype(object), P, W, 0.5), TypeError,
     "planestat:vigorfield:notRealDouble",
     "input 2 (plane 1) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not object; pass a.astype(np.float64)"),
    ("text plane", lambda: planestat.anchorfield(P.astype(str), P, P, W, 0.5), TypeError,
     "planestat:anchorfield:notRealDouble",
     "input 1 (plane 0) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not <U32; pass a.astype(np.float64)"),
    ("long double plane", lambda: planestat.anchorfield(P, P, P.astype(np.longdouble), W, 0.5),
     TypeError, "planestat:anchorfield:notRealDouble",
     "input 3 (plane 2) must be an array of real numbers (float64, float32, an integer or bool "
     f"dtype), not {np.dtype(np.longdouble)}; pass a.astype(np.float64)"),
    ("None plane", lambda: planestat.anchorfield(None, P, P, W, 0.5), TypeError,
     "planestat:anchorfield:notRealDouble",
     "input 1 (plane 0) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not NoneType"),
    ("string plane", lambda: planestat.anchorfield("image", P, P, W, 0.5), TypeError,
     "planestat:anchorfield:notRealDouble",
     "input 1 (plane 0) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not str"),
    ("int64 plane beyond 2**53",
     lambda: planestat.moodcull(POINTS, P, P, np.where(P > 0, 2**53 + 1, 0), W, 0.5),
     ValueError, "planestat:moodcull:inexactValue",
     "input 4 (plane 2) holds 9007199254740993 at [0, 0], which no double holds exactly; "
     "pass float64 values"),
    ("bool points", lambda: planestat.ringsample(np.ones((3, 2), bool)), TypeError,
     "planestat:ringsample:notRealDouble",
     "input 1 (contour points) must be a real, full double, integer or float32 array, not bool"),
    ("complex weights", lambda: planestat.moodcull(POINTS, P, P, P, np.ones(3, complex), 0.5),
     TypeError, "planestat:moodcull:notRealDouble",
     "input 5 (weights) must be a real, full double, integer or float32 array, not complex128"),
    ("int64 points beyond 2**53",
     lambda: planestat.stillcull(np.array([[2**53 + 1, 0]], np.int64), None, None, P, 0.5),
     ValueError, "planestat:stillcull:inexactValue",
     "input 1 (points) holds 9007199254740993 at [0, 0], which no double holds exactly; "
     "pass float64 values"),
    ("uint64 weights beyond 2**64 - 2**11",
     lambda: planestat.vigorsheet(P, P, P, np.array([1, 1, 2**64 - 1], np.uint64), 0.5),
     ValueError, "planestat:vigorsheet:inexactValue",
     "input 4 (weights) holds 18446744073709551615 at [2], which no double holds exactly; "
     "pass float64 values"),
    ("text threshold", lambda: planestat.anchorfield(P, P, P, W, "0.5"), TypeError,
     "planestat:anchorfield:notRealScalar", "input 5 (threshold) must be one real number, not str"),
    ("array threshold", lambda: planestat.rimvane(POINTS, np.ones(2)), TypeError,
     "planestat:rimvane:notRealScalar",
     "input 2 (threshold) must be one real number, not a float64 array of 2 values"),
    ("complex threshold", lambda: planestat.stillcull(POINTS, None, None, P, 1j), TypeError,
     "planestat:stillcull:notRealScalar", "input 5 (threshold) must be one real number, not complex"),
    ("3-D plane", lambda: planestat.anchorfield(np.stack([P, P, P], 2), P, P, W, 0.5), ValueError,
     "planestat:anchorfield:badShape",
     "input 1 (plane 0) must be a 2-D array (rows x columns), not a 3-D array of shape (30, 30, 3)"),
    ("1-D plane", lambda: planestat.moodcull(POINTS, P, P, P.ravel(), W, 0.5), ValueError,
     "planestat:moodcull:badShape",
     "input 4 (plane 2) must be a 2-D array (rows x columns), not a 1-D array of shape (900,)"),
    ("points of 3 columns", lambda: planestat.stillcull(np.ones((4, 3)), None, None, P, 0.1),
     ValueError, "planestat:stillcull:badShape",
     "input 1 (points) must be an n x 2 array of [x, y] rows, not an array of shape (4, 3)"),
    ("flat point list", lambda: planestat.driftgauge(POINTS, np.ones(4)), ValueError,
     "planestat:driftgauge:badShape",
     "input 2 (second contour) must be an n x 2 array of [x, y] rows, not an array of shape (4,)"),
    ("mismatched planes", lambda: planestat.anchorfield(P, P[:, :29], P, W, 0.5), ValueError,
     "planestat:anchorfield:shapeMismatch", "input 2 (plane 1) is 30 x 29, not the 30 x 30 of input 1 (plane 0)"),
    ("transposed plane", lambda: planestat.moodcull(POINTS, P, P, P[:, :20].T, W, 0.5), ValueError,
     "planestat:moodcull:shapeMismatch", "input 4 (plane 2) is 20 x 30, not the 30 x 30 of input 2 (plane 0)"),
    ("two weights", lambda: planestat.vigorsheet(P, P, P, [1.0, 1.0], 0.5), ValueError,
     "planestat:vigorsheet:tooFewValues",
     "input 4 (weights) holds 2 values, fewer than the 3 that the similarity weighting needs"),
    ("four weights", lambda: planestat.moodcull(POINTS, P, P, P, [1.0] * 4, 0.5), ValueError,
     "planestat:moodcull:tooManyValues",
     "input 5 (weights) holds 4 values, more than the 3 of the similarity weighting"),
    ("empty contour", lambda: planestat.ringsample(np.zeros((0, 2))), ValueError,
     "planestat:ringsample:badCount",
     "input 1 (contour points) holds 0 points; the point count must be at least 1"),
    ("empty second contour", lambda: planestat.driftgauge(POINTS, []), ValueError,
     "planestat:driftgauge:badCount",
     "input 2 (second contour) holds 0 points; the point count must be at least 1"),
    ("NaN pixel", lambda: planestat.anchorfield(P, P, with_nan(2, 3), W, 0.5), ValueError,
     "planestat:anchorfield:badPixel",
     "plane 2 (input 3) holds NaN at [2, 3]; pixel values must lie above -1 and below 256"),
    ("pixel of 256", lambda: planestat.vigorsheet(P, np.where(P > 0, 256.0, 0), P, W, 0.5), ValueError,
     "planestat:vigorsheet:badPixel",
     "plane 1 (input 2) holds 256 at [0, 0]; pixel values must lie above -1 and below 256"),
    ("NaN in a judged window", lambda: planestat.moodcull(POINTS, P, with_nan(10, 12), P, W, 0.5),
     ValueError, "planestat:moodcull:badPixel",
     "plane 1 (input 3) holds NaN at [10, 12]; pixel values must lie above -1 and below 256"),
    ("-Inf in stillcull's window", lambda: planestat.stillcull(
        [[20.0, 20.0]], None, None, np.where(np.eye(41) > 0, -np.inf, 5.0), 0.1),
     ValueError, "planestat:stillcull:badPixel",
     "plane 2 (input 4) holds -Inf at [0, 0]; pixel values must lie above -1 and below 256"),
]


@pytest.mark.parametrize("call, error_type, identifier, message", [c[1:] for c in BAD_CALLS],
                         ids=[c[0] for c in BAD_CALLS])
def test_bad_input_raises_a_clear_error(call, error_type, identifier, message):
    with pytest.raises(error_type) as raised:
        call()
    assert raised.value.identifier == identifier
    assert str(raised.value) == message


BIG = 2**53 + 1  # the first int64 no double holds


def holding(shape, places, dtype=np.int64, value=BIG):
    array = np.zeros(shape, dtype)
    for place in places:
        array[place] = value
    return array


# (call, message start, index): the first inexact value in NumPy's order, named
# by its zero-based index in the argument as the caller holds it.
INEXACT = [
    ("uint64 image", lambda: planestat.vigorfield(
        holding((30, 30, 3), [(4, 7, 2), (9, 1, 0)], np.uint64, 2**64 - 1), W, 0.5),
     "input 1 (image) holds 18446744073709551615", (4, 7, 2)),
    ("image of channel_axis 0", lambda: planestat.anchorfield(
        holding((3, 30, 30), [(1, 5, 6)]), W, 0.5, channel_axis=0),
     "input 1 (image) holds 9007199254740993", (1, 5, 6)),
    ("plane of every other column", lambda: planestat.moodcull(
        POINTS, P, P, holding((30, 60), [(0, 1), (29, 58)])[:, ::2], W, 0.5),
     "input 4 (plane 2) holds 9007199254740993", (29, 29)),
    ("transposed plane", lambda: planestat.vigorsheet(
        P, holding((30, 30), [(3, 25)]).T, P, W, 0.5),
     "input 2 (plane 1) holds 9007199254740993", (25, 3)),
    ("big-endian plane", lambda: planestat.stillcull(
        POINTS, holding((30, 30), [(2, 3)], ">i8"), 0.5),
     "input 2 (plane 2) holds 9007199254740993", (2, 3)),
    ("uint64 points", lambda: planestat.ringsample(
        holding((4, 2), [(1, 1), (3, 0)], np.uint64, 2**64 - 1)),
     "input 1 (contour points) holds 18446744073709551615", (1, 1)),
    ("weights in a list", lambda: planestat.anchorfield(image_of(P), [1, BIG, 1], 0.5),
     "input 2 (weights) holds 9007199254740993", (1,)),
    ("weights of one row", lambda: planestat.moodcull(
        POINTS, P, P, P, holding((1, 3), [(0, 2)]), 0.5),
     "input 5 (weights) holds 9007199254740993", (0, 2)),
]


def image_of(plane):
    return np.dstack([plane, plane, plane])


@pytest.mark.parametrize("call, start, index", [c[1:] for c in INEXACT],
                         ids=[c[0] for c in INEXACT])
def test_an_inexact_value_is_named_by_its_index(call, start, index):
    with pytest.raises(ValueError) as raised:
        call()
    error = raised.value
    assert error.identifier.endswith(":inexactValue")
    assert str(error) == (f"{start} at {list(index)}, which no double holds exactly; "
                          "pass float64 values")
    assert error.index == index
    assert error.value == int(start.split()[-1])


def test_bad_pixel_error_carries_its_place_zero_based():
    with pytest.raises(ValueError) as raised:
        planestat.vigorfield(P, P, with_nan(12, 17), W, 0.5)
    error = raised.value
    assert (error.plane, error.row, error.column) == (2, 12, 17)
    assert np.isnan(error.value)


def test_pixels_no_window_reads_may_hold_anything():
    # vigorfield's windows never reach the outer 7 rows and columns; a 10 x 10
    # plane has no window at all.
    outer = P.copy()
    outer[:7, :] = np.nan
    assert (planestat.vigorfield(P, P, outer, W, 0.5) == 1.0).all()
    tiny = np.full((10, 10), np.nan)
    assert (planestat.anchorfield(tiny, tiny, tiny, W, 0.5) == 0.5).all()
    far = planestat.moodcull([[-50.0, 3.0]], tiny, tiny, tiny, W, 0.5)
    assert far.tolist() == [2.0]


@pytest.mark.parametrize("shape", [(0, 0), (0, 12), (12, 0)])
def test_empty_planes_give_empty_maps(shape):
    empty = np.zeros(shape)
    for name in ("anchorfield", "vigorfield", "vigorsheet"):
        result = getattr(planestat, name)(empty, empty, empty, W, 0.5)
        assert result.shape == shape and result.dtype == np.float64


def test_no_points_give_empty_flags_and_a_zero_table():
    assert planestat.stillcull(np.zeros((0, 2)), None, None, P, 0.1).shape == (0,)
    assert planestat.moodcull([], P, P, P, W, 0.5).shape == (0,)
    table = planestat.rimvane(np.zeros((0, 2)), 1.0)
    assert table.shape == (360, 2) and not table.any()


def strided_views():
    rng = np.random.default_rng(5)
    image = rng.uniform(0, 255, (60, 70, 3))
    return {
        "colour channel": (image[:, :, 0], image[:, :, 1], image[:, :, 2]),
        "every other row": (image[::2, :, 0], image[::2, :, 1], image[::2, :, 2]),
        "reversed columns": (image[:, ::-1, 0], image[:, ::-1, 1], image[:, ::-1, 2]),
        "transposed": (image[:, :, 0].T, image[:, :, 1].T, image[:, :, 2].T),
    }


@pytest.mark.parametrize("view", list(strided_views()))
def test_strided_views_are_read_through_a_copy(view):
    planes = strided_views()[view]
    before = [p.copy() for p in planes]
    for name in ("anchorfield", "vigorfield", "vigorsheet"):
        function = getattr(planestat, name)
        expected = function(*[np.asfortranarray(p) for p in planes], [0.2, 0.3, 0.5], 0.7)
        np.testing.assert_array_equal(function(*planes, [0.2, 0.3, 0.5], 0.7), expected)
    points = np.array([[30.0, 25.0], [12.0, 11.0], [40.0, 20.0]])
    np.testing.assert_array_equal(
        planestat.moodcull(points, *planes, [0.2, 0.3, 0.5], 0.7),
        planestat.moodcull(points, *[np.asfortranarray(p) for p in planes], [0.2, 0.3, 0.5], 0.7))
    for plane, copy in zip(planes, before):
        np.testing.assert_array_equal(plane, copy)


def test_inputs_are_never_changed():
    rng = np.random.default_rng(9)
    planes = [rng.uniform(0, 255, (40, 40)) for _ in range(3)]
    points = rng.uniform(0, 40, (20, 2))
    copies = [p.copy() for p in planes] + [points.copy()]
    planestat.anchorfield(*planes, W, 0.5)
    planestat.moodcull(points, *planes, W, 0.5)
    planestat.stillcull(points, None, None, planes[2], 0.1)
    planestat.ringsample(points)
    planestat.rimvane(points, 1.0)
    for array, copy in zip(planes + [points], copies):
        np.testing.assert_array_equal(array, copy)


def test_thresholds_take_any_real_number():
    expected = planestat.anchorfield(P, P, P, W, 1.0)
    for threshold in (1, True, np.float32(1.0), np.int16(1), np.array(1.0), np.array([[1.0]])):
        np.testing.assert_array_equal(planestat.anchorfield(P, P, P, W, threshold), expected)
    # An integer beyond the doubles counts as an infinity, as float() would make it.
    np.testing.assert_array_equal(planestat.anchorfield(P, P, P, W, 10**400),
                                  planestat.anchorfield(P, P, P, W, np.inf))
