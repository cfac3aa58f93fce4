"""Docstring text that several public functions share, kept once.

A docstring names a shared piece as ``%(key)s``. On a line of its own the
placeholder is replaced by the piece, every line of it indented as the
placeholder is (so a piece is written once, flush left, and fits any
section); pieces may name other pieces. Within a line it is replaced by a
one-line value, such as the function's name given to `fill`. help(),
Sphinx and doctest see the complete docstring.
"""

import re

_PLACEHOLDER = re.compile(r"%\((\w+)\)s")

PIECES = {}

# --- planestat's window functions ---------------------------------------------------

PIECES["weights"] = """\
weights : array_like of 3 real numbers
    Weights of the similarities of planes (0, 1), (0, 2) and (1, 2)."""

PIECES["alike_threshold"] = """\
threshold : float
    The lowest score that counts as alike."""

PIECES["channel_axis"] = """\
channel_axis : int, optional
    The axis of `image` that holds the three channels: -1 (the default)
    or 2 for (M, N, 3), 0 for (3, M, N)."""

PIECES["threads"] = """\
threads : int or None, optional
    The threads this call runs on, a positive integer. None (the default)
    takes PLANESTAT_THREADS, else every core. The result never depends on
    it."""

# The options of vigorfield and vigorsheet after the image.
PIECES["map_options"] = """\
%(weights)s
%(alike_threshold)s
plane0, plane1, plane2 : array_like, shape (M, N)
    The second form's planes, given one by one in place of `image`: 2-D
    arrays of one shape, each read as a channel of `image` is.
%(channel_axis)s
%(threads)s"""

# What stillcull and moodcull return.
PIECES["flags_returns"] = """\
Returns
-------
F : ndarray of float64, shape (n,)
    Each element exactly 1 or 2."""

# Which of the classifiers' points are judged, for a window of `size` by
# `size` pixels (`radius` on each side of its centre).
PIECES["judged_points"] = """\
Point (x, y) is judged only when its window, rows y-%(radius)s..y+%(radius)s and columns
x-%(radius)s..x+%(radius)s, lies wholly inside the %(planes)s; every other point gets 2,
including any point when M or N is below %(size)s and any point with a NaN,"""

PIECES["warns_scaled"] = """\
Warns
-----
ValuesScaledWarning
    Every pixel the call reads lies within [0, 1] and some are fractions;
    the result is still the one defined here."""

# --- planestat.dask ---------------------------------------------------------------

PIECES["dask_image"] = """\
image : dask.array.Array, zarr array or ndarray, shape (M, N, 3)
    The three planes as the channels of one image ((3, M, N) with
    ``channel_axis=0``), read as for `anchorfield`."""

# The image, weights, threshold and image-form options of vigorfield,
# vigorsheet and moodcull.
PIECES["dask_map_inputs"] = """\
%(dask_image)s
%(weights)s
%(alike_threshold)s
channel_axis : {-1, 0}, optional
    -1 (the default) for (M, N, 3), 0 for (3, M, N). Image form only.
chunks : int or tuple, optional
    The tasks' chunks (rows, cols); by default the source's. Image form
    only."""

PIECES["dask_task_options"] = """\
threads : int or None, optional
    The threads of each task's call, by default 1; None takes the
    package's default. No value depends on it.
min_chunk : int, optional
    Shortest run of merged chunks (default 256; 0: never merge)."""

# What anchorfield and vigorfield return.
PIECES["dask_map_result"] = """\
Returns a lazy Dask array whose every element is bit-identical to the
whole-image call ``planestat.%(name)s(image, weights, threshold)``,"""

# What stillcull and moodcull return.
PIECES["dask_flags_returns"] = """\
Returns
-------
F : dask.array.Array of float64, shape (n,)
    The lazy flags, each exactly 1 or 2, as the whole call gives them."""

PIECES["dask_flags_see_also"] = """\
See Also
--------
planestat.%(name)s : the whole call, and what the flags mean.
%(others)s"""

# Raises, Warns and See Also of vigorfield and vigorsheet; `meaning` says
# what the whole-image call explains ("map means", "scores mean"), `others`
# the other Dask maps.
PIECES["dask_map_raises"] = """\
Raises
------
TypeError
    As for `anchorfield` (identifiers ``planestat:%(name)s:<reason>``).
ValueError
    As for `anchorfield`, ``badPixel`` when computed.

Warns
-----
ValuesScaledWarning
    As for `anchorfield`.

See Also
--------
planestat.%(name)s : the whole-image call, and what the %(meaning)s.
%(others)s"""


def _indented(piece, indent):
    return "\n".join(indent + line if line else line for line in piece.split("\n"))


def render(doc, values):
    """`doc` with every placeholder replaced from PIECES and `values`."""
    lines = doc.split("\n")
    expanded = []
    while lines:
        line = lines.pop(0)
        match = _PLACEHOLDER.fullmatch(line.strip())
        if match and match.group(1) in PIECES:
            indent = line[:len(line) - len(line.lstrip())]
            lines[:0] = _indented(PIECES[match.group(1)], indent).split("\n")
        else:
            expanded.append(line)
    text = "\n".join(expanded)

    def value(match):
        return values[match.group(1)]

    return _PLACEHOLDER.sub(value, text)


def fill(**values):
    """Decorator: render the function's docstring, ``name`` being its name."""

    def decorate(function):
        function.__doc__ = render(function.__doc__, {"name": function.__name__, **values})
        return function

    return decorate
