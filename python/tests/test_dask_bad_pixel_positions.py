"""planestat.dask maps: a bad pixel anywhere in the image is reported at its
row and column in the whole image, as the whole-image call reports it: in the
first chunk row and column (no halo before them), in the last chunk of each
axis (a short one), and where a neighbour's halo reads it too."""

import numpy as np
import pytest

da = pytest.importorskip("dask.array")

import planestat
import planestat.dask as pdask
from conftest import textured_planes

WEIGHTS = [0.3, 0.3, 0.4]
THRESHOLD = 0.9
SHAPE = (200, 210)
CHUNKS = (60, 70)  # rows 0-59, 60-119, 120-179, 180-199; columns 0-69, 70-139, 140-209

# (plane, row, column, value), zero-based in the whole image; every map reads
# each of these pixels (vigorfield's windows leave 7 rows and columns at each
# edge unread).
BAD_PIXELS = [
    (0, 10, 100, 300.0),   # first chunk row
    (1, 100, 9, -5.0),     # first chunk column
    (2, 7, 7, 256.0),      # the first pixel read: first chunk of both axes
    (0, 190, 100, -1.0),   # last chunk of rows
    (1, 100, 200, 300.0),  # last chunk of columns
    (2, 192, 202, -5.0),   # the last pixel read
    (0, 62, 9, 1000.0),    # second chunk row, in the first one's halo; first column
    (1, 10, 141, -300.0),  # first chunk row, last column chunk, in the middle one's halo
]


@pytest.fixture(scope="module")
def planes():
    return textured_planes(np.random.default_rng(26), *SHAPE)


@pytest.mark.parametrize("plane, row, column, value", BAD_PIXELS,
                         ids=lambda v: str(v))
@pytest.mark.parametrize("name", ["anchorfield", "vigorfield", "vigorsheet"])
def test_bad_pixel_is_reported_at_its_place_in_the_whole_image(name, planes, plane, row, column,
                                                                value):
    bad = [p.copy() for p in planes]
    bad[plane][row, column] = value
    with pytest.raises(ValueError) as whole_image:
        getattr(planestat, name)(*bad, WEIGHTS, THRESHOLD)
    chunked_planes = [da.from_array(p, chunks=CHUNKS) for p in bad]
    result = getattr(pdask, name)(*chunked_planes, WEIGHTS, THRESHOLD, min_chunk=0)
    assert result.chunks == ((60, 60, 60, 20), (70, 70, 70))
    with pytest.raises(ValueError) as chunked:
        result.compute(scheduler="threads")
    error = chunked.value
    assert error.identifier == f"planestat:{name}:badPixel"
    assert (error.plane, error.row, error.column, error.value) == (plane, row, column, value)
    assert (whole_image.value.row, whole_image.value.column) == (row, column)
    # The message names the pixel as the whole-image call's does, word for word,
    # by its one-based row and column or as the zero-based [row, column].
    text = str(error)
    assert text == str(whole_image.value)
    assert f"row {row + 1}, column {column + 1}" in text or f"[{row}, {column}]" in text
