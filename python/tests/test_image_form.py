"""The window functions take the whole image, (M, N, 3) or (3, M, N) with
channel_axis=0, and give the bits of the three-plane form; stillcull takes
plane 2 alone or the image; errors say which shapes are wanted."""

import warnings

import numpy as np
import pytest

import planestat
from planestat import _planestat
from conftest import assert_same_bits, textured_planes

MAPS = ["anchorfield", "vigorfield", "vigorsheet"]
W = [0.2, 0.3, 0.5]


def planes_of(dtype, rows=75, cols=68):
    planes = textured_planes(np.random.default_rng(21), rows, cols)
    return [np.trunc(p).astype(np.uint8) for p in planes] if dtype == np.uint8 else planes


def image_with_channels_on(planes, axis, order):
    image = np.stack(planes, axis=axis)
    return np.asfortranarray(image) if order == "F" else np.ascontiguousarray(image)


def points_for(rows, cols):
    x, y = np.meshgrid(np.arange(-4, cols + 4, 3.5), np.arange(-4, rows + 4, 4.25))
    return np.column_stack([x.ravel(), y.ravel()])


# channel_axis as given, and where np.stack puts the channels for it.
AXES = [(-1, 2), (2, 2), (0, 0), (-3, 0), (1, 1)]


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("dtype", [np.float64, np.uint8], ids=["float64", "uint8"])
@pytest.mark.parametrize("channel_axis, stack_axis", AXES, ids=[f"axis{a}" for a, _ in AXES])
def test_image_form_gives_the_plane_forms_bits(channel_axis, stack_axis, dtype, order):
    planes = planes_of(dtype)
    image = image_with_channels_on(planes, stack_axis, order)
    before = image.copy()
    points = points_for(*planes[0].shape)
    for name in MAPS:
        function = getattr(planestat, name)
        assert_same_bits(function(image, W, 0.8, channel_axis=channel_axis),
                         function(*planes, W, 0.8))
    assert_same_bits(planestat.moodcull(points, image, W, 0.8, channel_axis=channel_axis),
                     planestat.moodcull(points, *planes, W, 0.8))
    assert_same_bits(planestat.stillcull(points, image, 0.05, channel_axis=channel_axis),
                     planestat.stillcull(points, None, None, planes[2], 0.05))
    np.testing.assert_array_equal(image, before)


def test_stillcull_reads_plane_2_alone_or_from_the_image():
    planes = planes_of(np.float64)
    points = points_for(*planes[0].shape)
    expected = planestat.stillcull(points, None, None, planes[2], 0.05, threads=2)
    assert set(np.unique(expected)) == {1.0, 2.0}
    assert_same_bits(planestat.stillcull(points, planes[2], 0.05), expected)
    assert_same_bits(planestat.stillcull(points, np.dstack(planes), 0.05), expected)
    # Channels 0 and 1 are never read: anything there does.
    junk = np.dstack([np.full_like(planes[0], np.nan), np.full_like(planes[0], 1e9), planes[2]])
    assert_same_bits(planestat.stillcull(points, junk, 0.05), expected)
    assert_same_bits(planestat.stillcull(points, np.moveaxis(junk, 2, 0), 0.05, channel_axis=0),
                     expected)


P = np.full((30, 30), 100.0)
IMAGE = np.full((30, 30, 3), 100.0)
POINTS = [[15.0, 15.0]]

# (call, error type, identifier, message)
BAD_IMAGES = [
    ("plane for an image", lambda: planestat.anchorfield(P, W, 0.5), ValueError,
     "planestat:anchorfield:badShape",
     "input 1 (image) of anchorfield must be an image of shape (M, N, 3) for channel_axis=-1 "
     "((3, M, N) for channel_axis=0), not a 2-D array of shape (30, 30)"),
    ("four channels", lambda: planestat.moodcull(POINTS, np.ones((30, 30, 4)), W, 0.5),
     ValueError, "planestat:moodcull:badShape",
     "input 2 (image) of moodcull must be an image of shape (M, N, 3) for channel_axis=-1 "
     "((3, M, N) for channel_axis=0), not a 3-D array of shape (30, 30, 4)"),
    ("channels last, axis 0", lambda: planestat.vigorfield(IMAGE, W, 0.5, channel_axis=0),
     ValueError, "planestat:vigorfield:badShape",
     "input 1 (image) of vigorfield must be an image of shape (3, M, N) for channel_axis=0 "
     "((M, N, 3) for channel_axis=-1), not a 3-D array of shape (30, 30, 3)"),
    ("4-D image", lambda: planestat.vigorsheet(IMAGE[None], W, 0.5), ValueError,
     "planestat:vigorsheet:badShape",
     "input 1 (image) of vigorsheet must be an image of shape (M, N, 3) for channel_axis=-1 "
     "((3, M, N) for channel_axis=0), not a 4-D array of shape (1, 30, 30, 3)"),
    ("stillcull 1-D plane", lambda: planestat.stillcull(POINTS, P.ravel(), 0.5), ValueError,
     "planestat:stillcull:badShape",
     "input 2 (plane 2) must be a 2-D array (rows x columns) or an image of 3 channels, not a "
     "1-D array of shape (900,)"),
    ("stillcull two channels", lambda: planestat.stillcull(POINTS, IMAGE[:, :, :2], 0.5),
     ValueError, "planestat:stillcull:badShape",
     "input 2 (image) of stillcull must be an image of shape (M, N, 3) for channel_axis=-1 "
     "((3, M, N) for channel_axis=0), not a 3-D array of shape (30, 30, 2)"),
    ("channel axis out of range", lambda: planestat.anchorfield(IMAGE, W, 0.5, channel_axis=3),
     ValueError, "planestat:anchorfield:badChannelAxis",
     "channel_axis 3 is out of bounds for an image of 3 dimensions (-1 for (M, N, 3), 0 for "
     "(3, M, N))"),
    ("channel axis not an integer",
     lambda: planestat.moodcull(POINTS, IMAGE, W, 0.5, channel_axis=-1.0), TypeError,
     "planestat:moodcull:badChannelAxis", "channel_axis must be an integer (-1 or 0), not float"),
    ("channel axis a bool", lambda: planestat.anchorfield(IMAGE, W, 0.5, channel_axis=True),
     TypeError, "planestat:anchorfield:badChannelAxis",
     "channel_axis must be an integer (-1 or 0), not bool"),
    ("four arguments", lambda: planestat.anchorfield(P, P, W, 0.5), TypeError,
     "planestat:anchorfield:nargin",
     "anchorfield() takes 3 positional arguments (image, weights, threshold) or 5 (plane0, "
     "plane1, plane2, weights, threshold) but 4 were given"),
    ("moodcull five arguments", lambda: planestat.moodcull(POINTS, P, P, W, 0.5), TypeError,
     "planestat:moodcull:nargin",
     "moodcull() takes 4 positional arguments (points, image, weights, threshold) or 6 (points, "
     "plane0, plane1, plane2, weights, threshold) but 5 were given"),
    ("stillcull four arguments", lambda: planestat.stillcull(POINTS, None, P, 0.5), TypeError,
     "planestat:stillcull:nargin",
     "stillcull() takes 3 positional arguments (points, plane2, threshold) or 5 (points, plane0, "
     "plane1, plane2, threshold) but 4 were given"),
    ("complex image", lambda: planestat.vigorfield(IMAGE * 1j, W, 0.5), TypeError,
     "planestat:vigorfield:notRealDouble",
     "input 1 (image) must be an array of real numbers (float64, float32, an integer or bool "
     "dtype), not complex128; pass np.real(a) or a.astype(np.float64)"),
    ("image weights", lambda: planestat.anchorfield(IMAGE, [1.0, 2.0], 0.5), ValueError,
     "planestat:anchorfield:tooFewValues",
     "input 2 (weights) holds 2 values, fewer than the 3 that the similarity weighting needs"),
    ("image threshold", lambda: planestat.moodcull(POINTS, IMAGE, W, "t"), TypeError,
     "planestat:moodcull:notRealScalar", "input 4 (threshold) must be one real number, not str"),
]


@pytest.mark.parametrize("call, error_type, identifier, message", [c[1:] for c in BAD_IMAGES],
                         ids=[c[0] for c in BAD_IMAGES])
def test_bad_images_raise_a_clear_error(call, error_type, identifier, message):
    with pytest.raises(error_type) as raised:
        call()
    assert raised.value.identifier == identifier
    assert str(raised.value) == message


def with_nan(image, index):
    image = image.copy()
    image[index] = np.nan
    return image


# (call, message, plane, row, column)
BAD_PIXELS = [
    ("channels last", lambda: planestat.anchorfield(with_nan(IMAGE, (20, 25, 1)), W, 0.5),
     "image (input 1) holds NaN at [20, 25, 1]", 1, 20, 25),
    ("channels first", lambda: planestat.vigorsheet(
        with_nan(np.moveaxis(IMAGE, 2, 0), (2, 7, 8)), W, 0.5, channel_axis=0),
     "image (input 1) holds NaN at [2, 7, 8]", 2, 7, 8),
    ("channels in the middle", lambda: planestat.vigorfield(
        with_nan(np.moveaxis(IMAGE, 2, 1), (12, 0, 11)), W, 0.5, channel_axis=1),
     "image (input 1) holds NaN at [12, 0, 11]", 0, 12, 11),
    ("moodcull image", lambda: planestat.moodcull(POINTS, with_nan(IMAGE, (10, 12, 2)), W, 0.5),
     "image (input 2) holds NaN at [10, 12, 2]", 2, 10, 12),
    ("stillcull image", lambda: planestat.stillcull(
        [[22, 22]], with_nan(np.full((45, 45, 3), 9.0), (5, 29, 2)), 0.5),
     "image (input 2) holds NaN at [5, 29, 2]", 2, 5, 29),
    ("stillcull plane 2 alone", lambda: planestat.stillcull(
        [[22, 22]], with_nan(np.full((45, 45), 9.0), (4, 3)), 0.5),
     "plane 2 (input 2) holds NaN at [4, 3]", 2, 4, 3),
    ("planes", lambda: planestat.anchorfield(P, with_nan(P, (20, 25)), P, W, 0.5),
     "plane 1 (input 2) holds NaN at [20, 25]", 1, 20, 25),
]


@pytest.mark.parametrize("call, where, plane, row, column", [c[1:] for c in BAD_PIXELS],
                         ids=[c[0] for c in BAD_PIXELS])
def test_bad_pixels_are_named_by_their_numpy_index(call, where, plane, row, column):
    with pytest.raises(ValueError) as raised:
        call()
    error = raised.value
    assert str(error) == where + "; pixel values must lie above -1 and below 256"
    assert error.identifier.endswith(":badPixel")
    assert (error.plane, error.row, error.column) == (plane, row, column)
    assert np.isnan(error.value)


def test_the_message_helper_writes_the_raised_text():
    # planestat.dask writes the whole image's errors with it.
    cases = [
        ((2, 1, 20, 345, np.nan), {}, "plane 2 (input 3) holds NaN at [20, 345]"),
        ((0, 2, 7, 9, 256.0), {}, "plane 0 (input 2) holds 256 at [7, 9]"),
        ((2, 0, 4, 3, -np.inf), {}, "plane 2 (input 2) holds -Inf at [4, 3]"),
        ((1, 1, 20, 25, np.nan), {"channel_axis": -1}, "image (input 1) holds NaN at [20, 25, 1]"),
        ((2, 2, 7, 8, 300.5), {"channel_axis": 0}, "image (input 2) holds 300.5 at [2, 7, 8]"),
    ]
    for args, keywords, where in cases:
        assert _planestat.bad_pixel_message(*args, **keywords) == (
            where + "; pixel values must lie above -1 and below 256")
    with pytest.raises(ValueError) as raised:
        planestat.vigorfield(with_nan(IMAGE, (12, 17, 2)), W, 0.5)
    error = raised.value
    assert str(error) == _planestat.bad_pixel_message(error.plane, 1, error.row, error.column,
                                                      error.value, channel_axis=-1)


def test_a_scaled_image_warns_once_naming_the_image():
    image = np.random.default_rng(2).random((40, 40, 3))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = planestat.anchorfield(image, W, 0.5)
        planes = planestat.anchorfield(*np.moveaxis(image, 2, 0), W, 0.5)
    scaled = [w for w in caught if issubclass(w.category, planestat.ValuesScaledWarning)]
    assert len(scaled) == 2  # one each call
    assert str(scaled[0].message).startswith(
        "anchorfield: every pixel read from input 1 (image) lies within [0, 1]")
    assert_same_bits(result, planes)
