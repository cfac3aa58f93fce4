"""Planes of any real dtype whose values are doubles (float32, float16, every
integer width, bool) give the bits of their float64 twins, on the maps and the
classifiers, one plane at a time and as one image; values no double holds are
refused."""

import numpy as np
import pytest

import planestat
from conftest import assert_same_bits, textured_planes

MAPS = ["anchorfield", "vigorfield", "vigorsheet"]
W = [0.3, 0.3, 0.4]

DTYPES = [np.float32, np.float16, np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16,
          np.uint32, np.uint64, np.bool_]


def planes_of(dtype, rows=72, cols=66, seed=4):
    """Three textured planes held in `dtype`: grey levels as that dtype holds
    them (halved for int8, split at 128 for bool)."""
    planes = textured_planes(np.random.default_rng(seed), rows, cols)
    if np.issubdtype(dtype, np.floating):
        return [p.astype(dtype) for p in planes]
    levels = [np.trunc(p) for p in planes]  # 0..255
    if dtype is np.bool_:
        return [lv >= 128 for lv in levels]
    if dtype is np.int8:
        levels = [lv // 2 for lv in levels]
    converted = [lv.astype(dtype) for lv in levels]
    for c, lv in zip(converted, levels):
        assert (c.astype(np.float64) == lv).all(), "the fixture must convert exactly"
    return converted


def twins(planes):
    return [np.asarray(p, dtype=np.float64) for p in planes]


def points_for(planes):
    rows, cols = planes[0].shape
    x, y = np.meshgrid(np.arange(-3, cols + 3, 4.5), np.arange(-3, rows + 3, 5.25))
    return np.column_stack([x.ravel(), y.ravel()])


def calls(name, planes, points):
    """The function's call on three planes and on the image they make, in
    its plane form (for a float64 reference)."""
    function = getattr(planestat, name)
    if name in MAPS:
        return (lambda ps: function(*ps, W, 0.9)), (lambda image: function(image, W, 0.9))
    if name == "moodcull":
        return ((lambda ps: function(points, *ps, W, 0.9)),
                (lambda image: function(points, image, W, 0.9)))
    return ((lambda ps: function(points, ps[2], 0.05)),
            (lambda image: function(points, image, 0.05)))


@pytest.mark.parametrize("name", MAPS + ["moodcull", "stillcull"])
@pytest.mark.parametrize("dtype", DTYPES, ids=[np.dtype(d).name for d in DTYPES])
def test_each_dtype_gives_its_float64_twins_bits(dtype, name):
    planes = planes_of(dtype)
    points = points_for(planes)
    by_planes, by_image = calls(name, planes, points)
    expected = by_planes(twins(planes))
    assert_same_bits(by_planes(planes), expected)
    assert_same_bits(by_image(np.dstack(planes)), expected)


@pytest.mark.parametrize("name", MAPS + ["moodcull"])
def test_planes_of_different_dtypes_in_one_call(name):
    planes = [planes_of(np.int16)[0], planes_of(np.float32)[1], planes_of(np.uint8)[2]]
    by_planes, _ = calls(name, planes, points_for(planes))
    assert_same_bits(by_planes(planes), by_planes(twins(planes)))


def test_strided_integer_views_read_right():
    image = np.dstack(planes_of(np.uint16))
    views = [image[::2, ::-1, k] for k in range(3)]
    assert_same_bits(planestat.vigorsheet(*views, W, 0.9),
                     planestat.vigorsheet(*twins(views), W, 0.9))


def test_a_huge_exact_integer_is_a_bad_pixel_as_in_float64():
    planes = planes_of(np.int64)
    planes[1][30, 31] = 2**60  # a double exactly, far above 255
    errors = []
    for given in (planes, twins(planes)):
        with pytest.raises(ValueError) as raised:
            planestat.anchorfield(*given, W, 0.9)
        errors.append(raised.value)
    assert str(errors[0]) == str(errors[1])
    assert (errors[0].plane, errors[0].row, errors[0].column) == (1, 30, 31)
    assert errors[0].value == 2.0**60


@pytest.mark.parametrize("dtype, value", [(np.int64, 2**53 + 1), (np.uint64, 2**64 - 1),
                                          (np.int64, -(2**62) - 1)])
def test_integers_no_double_holds_are_refused(dtype, value):
    image = np.dstack(planes_of(dtype))
    image[0, 0, 2] = value  # never read by a window, and still refused
    with pytest.raises(ValueError) as raised:
        planestat.vigorfield(image, W, 0.9)
    assert raised.value.identifier == "planestat:vigorfield:inexactValue"
    assert str(raised.value) == (f"input 1 (image) holds {value} at [0, 0, 2], which no double "
                                 "holds exactly; pass float64 values")
