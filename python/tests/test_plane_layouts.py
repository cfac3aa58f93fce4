"""Planes and images are read where they lie: views of every layout NumPy
makes (interleaved channels, transposed, reversed, strided, broadcast,
big-endian, unaligned fields) give the bits of Fortran-ordered float64
planes, and an interleaved image is judged without copies of its planes."""

import tracemalloc

import numpy as np
import pytest

import planestat
from conftest import assert_same_bits, textured_planes

W = [0.3, 0.3, 0.4]


def grey_image(rows=70, cols=83, seed=9):
    """An interleaved (rows, cols, 3) uint8 image, as image readers give it."""
    planes = textured_planes(np.random.default_rng(seed), rows, cols)
    return np.stack([np.clip(np.trunc(p), 0, 255) for p in planes], axis=-1).astype(np.uint8)


def points_for(rows, cols):
    x, y = np.meshgrid(np.arange(-3, cols + 3, 3.5), np.arange(-3, rows + 3, 4.25))
    return np.column_stack([x.ravel(), y.ravel()])


def unaligned(plane):
    """The plane as an unaligned field of packed records."""
    packed = np.zeros(plane.shape, dtype=np.dtype([("pad", "u1"), ("v", plane.dtype)]))
    packed["v"] = plane
    return packed["v"]


# Each layout turns a (rows, cols, 3) uint8 image into three planes of the
# same values, and says which image they form (for the reference).
LAYOUTS = {
    "interleaved channels": lambda im: [im[..., k] for k in range(3)],
    "channel-first": lambda im: list(np.ascontiguousarray(np.moveaxis(im, -1, 0))),
    "transposed view": lambda im: [np.ascontiguousarray(im[..., k].T).T for k in range(3)],
    "reversed": lambda im: [np.ascontiguousarray(im[::-1, ::-1, k])[::-1, ::-1] for k in range(3)],
    "every other of a wider image": lambda im: [
        np.repeat(np.repeat(im[..., k], 2, axis=0), 2, axis=1)[::2, ::2] for k in range(3)],
    "float32 row-major": lambda im: [im[..., k].astype(np.float32) for k in range(3)],
    "uint16 interleaved": lambda im: list(np.moveaxis(im.astype(np.uint16), -1, 0)),
    "int16 Fortran": lambda im: [np.asfortranarray(im[..., k], dtype=np.int16) for k in range(3)],
    "big-endian float64": lambda im: [im[..., k].astype(">f8") for k in range(3)],
    "unaligned fields": lambda im: [unaligned(im[..., k].astype(np.float64)) for k in range(3)],
    "one plane three times": lambda im: [im[..., 0]] * 3,
    "broadcast row": lambda im: [np.broadcast_to(im[:1, :, k], im.shape[:2]) for k in range(3)],
}


def reference(planes):
    return [np.asfortranarray(p, dtype=np.float64) for p in planes]


CALLS = {
    "anchorfield": lambda ps, pts, t: planestat.anchorfield(*ps, W, 0.9, threads=t),
    "vigorfield": lambda ps, pts, t: planestat.vigorfield(*ps, W, 0.9, threads=t),
    "vigorsheet": lambda ps, pts, t: planestat.vigorsheet(*ps, W, 0.9, threads=t),
    "moodcull": lambda ps, pts, t: planestat.moodcull(pts, *ps, W, 0.9, threads=t),
    "stillcull": lambda ps, pts, t: planestat.stillcull(pts, None, None, ps[2], 0.05, threads=t),
}


@pytest.mark.parametrize("name", list(CALLS))
@pytest.mark.parametrize("layout", list(LAYOUTS))
def test_every_layout_gives_the_bits_of_fortran_doubles(name, layout):
    image = grey_image()
    planes = LAYOUTS[layout](image)
    points = points_for(*image.shape[:2])
    expected = CALLS[name](reference(planes), points, 1)
    for threads in (1, 3):
        assert_same_bits(CALLS[name](planes, points, threads), expected)


@pytest.mark.parametrize("layout", ["uint16 interleaved", "float32 row-major", "reversed",
                                    "big-endian float64", "unaligned fields"])
def test_a_bad_pixel_is_named_where_the_view_has_it(layout):
    image = grey_image().astype(np.float64)
    image[40, 30, 1] = 300
    image[20, 33, 1] = 301  # after the first, column by column
    planes = LAYOUTS[layout](image)
    with pytest.raises(ValueError) as raised:
        planestat.anchorfield(*planes, W, 0.9)
    error = raised.value
    assert error.identifier == "planestat:anchorfield:badPixel"
    assert (error.plane, error.row, error.column, error.value) == (1, 40, 30, 300)
    assert "plane 1 (input 2) holds 300 at [40, 30]" in str(error)


@pytest.mark.parametrize("name", ["moodcull", "stillcull", "vigorsheet"])
def test_an_interleaved_image_is_read_without_copies(name):
    rows = cols = 1024
    image = np.random.default_rng(3).integers(0, 256, (rows, cols, 3), dtype=np.uint8)
    points = points_for(rows, cols)[:2000]
    image_form = {
        "moodcull": lambda: planestat.moodcull(points, image, W, 0.5),
        "stillcull": lambda: planestat.stillcull(points, image, 0.05),
        "vigorsheet": lambda: planestat.vigorsheet(image, W, 0.9),
    }[name]
    image_form()  # once, for what a first call allocates for good
    tracemalloc.start()
    try:
        result = image_form()
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    # The result itself, and well under one plane of 1 MiB.
    assert peak <= result.nbytes + (256 << 10), f"{peak} bytes allocated by NumPy"
