"""planestat: exact window and direction statistics of image planes.

Eight functions, the same results to the bit as planestat's Octave functions:

- window functions over three image planes, given as one (M, N, 3) image or
  as three M x N planes (grey levels above -1 and below 256): the point
  classifiers ``stillcull`` and ``moodcull`` and the dense maps
  ``anchorfield``, ``vigorfield`` and ``vigorsheet``;
- direction functions over point lists: ``ringsample``, ``driftgauge`` and
  ``rimvane``.

Conventions shared by all eight:

- An image is an (M, N, 3) array, its channels the three planes, or a (3, M,
  N) one with ``channel_axis=0`` (scikit-image's ``channel_axis``): each
  channel is read through a view of the image, never split by hand. The
  planes may also be given one by one, three 2-D arrays of M rows and N
  columns: the count of positional arguments tells the two forms apart.
- Pixels may be of any real dtype whose values are doubles: float64,
  float32, float16, every integer width, bool. Each pixel is read as the
  double it equals, so a float32 or int16 image gives the bits of its
  float64 twin (``a.astype(np.float64)``); uint8 is read as bytes, on a
  faster path, with the same bits. An int64 or uint64 value that no double
  holds exactly (beyond 2**53) raises ValueError (``inexactValue``) that
  names its zero-based NumPy index; complex, object, string and float128
  arrays raise TypeError (``notRealDouble``) that says what to pass instead,
  and masked arrays (``numpy.ma``), whose masks the functions would ignore,
  raise TypeError (``maskedArray``). float64, float32, uint8, uint16 and
  int16 planes and images are read in place whatever their layout (C or
  Fortran order, the channels of an (M, N, 3) image, transposed, reversed or
  broadcast views); other dtypes through one float64 copy. The input is never
  changed.
- Points are an (n, 2) array of rows [x, y]; for the window functions x is a
  zero-based column and y a zero-based row (pixel I[y, x]), both truncated
  toward zero. Points and weights may be float64, float32 or integer arrays
  (or lists), read exactly as doubles like pixels.
- Weights are three numbers applied to the similarities of planes (0, 1),
  (0, 2) and (1, 2); thresholds are real numbers.
- Bad input raises TypeError (wrong kind of argument) or ValueError (wrong
  shape, count or pixel value) with the Octave function's message in NumPy's
  terms (dtypes by their NumPy names, pixels by their NumPy index); the
  exception's ``identifier`` attribute is "planestat:<function>:<reason>", the
  Octave function's identifier. Arguments are numbered from 1 in call order
  ("input 2"); a pixel's place is its zero-based NumPy index, "[20, 345]" for
  I[20, 345] ("[20, 345, 2]" in channel 2 of an (M, N, 3) image), the same as
  the exception's ``row`` and ``column`` attributes. An argument NumPy cannot convert (a
  ragged list, an ``__array__`` that fails) raises NumPy's own TypeError or
  ValueError, with the argument's place before NumPy's words and NumPy's
  error as ``__cause__``; a KeyboardInterrupt during the conversion, or a
  MemoryError for a copy too large, goes up unchanged. Too few or too many
  arguments, or a keyword a function does not take, raise TypeError
  (``nargin``).
- Planes whose pixels all lie within [0, 1], some of them fractions (an
  image scaled to 0..1, while the functions expect grey levels 0..255), give
  the defined result with a ``ValuesScaledWarning``; silence it with
  ``warnings.filterwarnings("ignore", category=planestat.ValuesScaledWarning)``.
- The GIL is released while the core works, and calls from several threads
  at once are safe. The window functions take a keyword ``threads`` (like
  SciPy's ``workers``): each call runs on that many threads, by default on
  PLANESTAT_THREADS, else on every core the process may use; results never
  depend on the thread count. The direction functions run on the calling
  thread (they take milliseconds).

``planestat.dask`` (imported on first use) runs the three maps and the two
classifiers over chunked Dask arrays.
"""

import functools as _functools
import inspect as _inspect
from importlib import metadata as _metadata

from . import _docs, _planestat
from ._planestat import ValuesScaledWarning
from ._config import config, show_config

__all__ = [
    "ValuesScaledWarning",
    "anchorfield",
    "vigorfield",
    "vigorsheet",
    "stillcull",
    "moodcull",
    "ringsample",
    "driftgauge",
    "rimvane",
    "default_thread_count",
]

__all__ += ["config", "show_config"]  # which paths this process runs

__version__ = _metadata.version("planestat")  # from VERSION, through the install


def __getattr__(name):
    """planestat.dask, imported on first use: Dask stays optional."""
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _signature_error(name, signature, error, args, keywords):
    """The nargin TypeError of a call that `signature` refused. For a count of
    arguments that fits neither form of a function of two forms, the words
    of the compiled function's own count error (arguments given by name
    counted too); otherwise (one form, a keyword the function does not take,
    an argument given twice) Python's words."""
    parameters = signature.parameters.values()
    positional = [p.name for p in parameters if p.kind is p.POSITIONAL_OR_KEYWORD]
    known = positional + [p.name for p in parameters if p.kind is p.KEYWORD_ONLY]
    two_forms = len(known) < len(signature.parameters)  # *planes_form
    by_name = [k for k in keywords if k in positional]
    only_counts = (all(k in known for k in keywords)
                   and not set(by_name) & set(positional[:len(args)]))
    if two_forms and only_counts:
        return _planestat.argument_count_error(name, len(args) + len(by_name))
    refused = TypeError(str(error))
    refused.identifier = f"planestat:{name}:nargin"
    return refused


def _checked_arguments(function):
    """Decorator: a call that the function's Python signature refuses (too few
    or too many arguments, a keyword it does not take) raises TypeError with
    the identifier planestat:<name>:nargin, as the compiled function's own
    count errors do. A function that also takes its planes one by one
    (``*planes_form``) shows its image form as its signature; its docstring
    shows both forms."""
    name = function.__name__
    signature = _inspect.signature(function)

    @_functools.wraps(function)
    def call(*args, **keywords):
        try:
            return function(*args, **keywords)
        except TypeError as error:
            if hasattr(error, "identifier"):
                raise
            try:
                signature.bind(*args, **keywords)
            except TypeError:
                raise _signature_error(name, signature, error, args, keywords) from None
            raise

    shown = [p for p in signature.parameters.values() if p.kind is not p.VAR_POSITIONAL]
    if len(shown) < len(signature.parameters):
        call.__signature__ = signature.replace(parameters=shown)
    return call


@_checked_arguments
def anchorfield(image, weights, threshold, *planes_form, channel_axis=-1, threads=None):
    """anchorfield(image, weights, threshold, *, channel_axis=-1, threads=None)
    anchorfield(plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, threads=None)

    Three-level map of how steady and how alike three planes are.

    Looks at the 11-by-11 window centred on every pixel at least 5 rows and 5
    columns from each edge and labels that pixel:

    - 1 where plane 2 varies little in the window (its deviation is above 0
      and below 2);
    - -1 where plane 2 varies more and either the three planes are not alike
      enough (score below `threshold`) or plane 2's histogram lies farther
      than 0.15 from the normal density fitted to the window;
    - 0.5 everywhere else, including the 5-pixel border and windows in which
      plane 2 is constant.

    The planes may also be given one by one:
    ``anchorfield(plane0, plane1, plane2, weights, threshold)``, three 2-D
    arrays of one shape.

    Parameters
    ----------
    image : array_like, shape (M, N, 3), or (3, M, N) with ``channel_axis=0``
        The three planes as the channels of one image, grey levels: every
        pixel must lie above -1 and below 256. Any real dtype whose values
        are doubles (uint8, float64, float32, float16, any integer, bool);
        every pixel is read as the double it equals.
    %(weights)s
    %(alike_threshold)s
    plane0, plane1, plane2 : array_like, shape (M, N)
        The second form's planes, given one by one in place of `image`: 2-D
        arrays of one shape, each read as a channel of `image` is.
    channel_axis : int, optional
        The axis of `image` that holds the three channels: -1 (the default)
        or 2 for (M, N, 3), 0 for (3, M, N), 1 for (M, 3, N).
    threads : int or None, optional
        The threads this call runs on, a positive integer (like SciPy's
        ``workers``). None (the default) takes PLANESTAT_THREADS, else every
        core the process may use. The result never depends on it.

    Returns
    -------
    A : ndarray of float64, shape (M, N)
        Every element exactly -1, 0.5 or 1. When M or N is at most 10 no
        window fits and `A` is all 0.5.

    Raises
    ------
    TypeError
        ``planestat:anchorfield:notRealDouble``: a plane of no real dtype
        (complex, object, strings, float128), or weights not real;
        ``notRealScalar``: threshold not one real number; ``notConvertible``:
        NumPy's own TypeError for an argument it cannot convert;
        ``maskedArray``: a masked array (numpy.ma); ``nargin``: neither 3 nor
        5 positional arguments, or a keyword it does not take;
        ``badChannelAxis``, ``badThreads``: channel_axis or threads not an
        integer.
    ValueError
        ``badShape``: the image is not (M, N, 3) along `channel_axis`, or a
        plane is not 2-D; ``shapeMismatch``: the planes' shapes differ;
        ``inexactValue``: an int64 pixel or weight that no double holds,
        named by its zero-based NumPy index;
        ``tooFewValues``, ``tooManyValues``: weights do not hold 3 values;
        ``notConvertible``: NumPy's own ValueError (a ragged list);
        ``badChannelAxis``, ``badThreads``: out of range; ``badPixel``: a
        pixel a window reads has no bin (NaN, inf, <= -1 or >= 256). The
        message gives the pixel's zero-based NumPy index, "plane 2 (input 3)
        holds NaN at [2, 3]; ..." or "image (input 1) holds NaN at [2, 3,
        2]; ...", and the exception's attributes ``plane``, ``row``,
        ``column`` (zero-based) and ``value`` say the same.

    Warns
    -----
    ValuesScaledWarning
        Every pixel the call reads lies within [0, 1] and some are fractions
        (an image scaled to 0..1: multiply by 255, or pass the uint8 image);
        the result is still the one defined here.

    See Also
    --------
    vigorfield, vigorsheet, moodcull, stillcull, planestat.dask.anchorfield

    Notes
    -----
    Bin b of a window's 256-bin histogram counts the pixels whose value
    truncates to b (-0.5 counts in bin 0, 255.9 in bin 255). The three
    planes' histograms are compared pairwise by cosine similarity, giving T0
    (planes 0 and 1), T1 (0 and 2) and T2 (1 and 2), and weighed into the
    score ``((0 + w[0]*T0) + w[1]*T1) + w[2]*T2``. The mean and the sample
    deviation (over 120) of plane 2's window use the values themselves,
    fractions included; the fitted density uses 6.28318 for 2*pi. A score
    equal to threshold is alike enough; a NaN threshold or weight is never
    alike enough. A deviation of exactly 2 does not give 1. Results are exact
    to the last bit for the order of operations described here.

    Examples
    --------
    >>> import numpy as np
    >>> from planestat import anchorfield
    >>> image = np.full((11, 11, 3), 100, np.uint8)
    >>> image[3, 7] = 101
    >>> anchorfield(image, [1, 1, 1], 0.5)[5, 5]   # the centre varies little
    1.0
    >>> P = image[:, :, 2].astype(np.float32)       # planes one by one, any real dtype
    >>> anchorfield(P, P, P, [1, 1, 1], 0.5)[5, 5]
    1.0
    """
    return _planestat.anchorfield(image, weights, threshold, *planes_form,
                                  channel_axis=channel_axis, threads=threads)


@_checked_arguments
def vigorfield(image, weights, threshold, *planes_form, channel_axis=-1, threads=None):
    """vigorfield(image, weights, threshold, *, channel_axis=-1, threads=None)
    vigorfield(plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, threads=None)

    Mark pixels where three planes differ and plane 2 is rough.

    Looks at the 7-by-7 window centred on every pixel at least 10 rows and 10
    columns from each edge and sets that pixel to 0.5 when all three hold:

    - the three planes are not alike enough (score below `threshold`);
    - plane 2's histogram lies farther than 0.15 from the normal density
      fitted to the window's mean and deviation;
    - plane 2's deviation in the window is above 2.

    Every other element, including the 10-pixel border, is 1. The planes may
    also be given one by one:
    ``vigorfield(plane0, plane1, plane2, weights, threshold)``.

    Parameters
    ----------
    image : array_like, shape (M, N, 3), or (3, M, N) with ``channel_axis=0``
        The three planes as the channels of one image, grey levels: every
        pixel a window reads must lie above -1 and below 256. The windows
        reach 3 pixels from their centres, so the outer 7 rows and columns
        are never read and may hold anything. Any real dtype whose values are
        doubles (uint8, float64, float32, float16, any integer, bool).
    %(map_options)s

    Returns
    -------
    V : ndarray of float64, shape (M, N)
        Every element exactly 0.5 or 1. When M or N is at most 20 no pixel is
        evaluated and `V` is all 1.

    Raises
    ------
    TypeError
        As for `anchorfield` (identifiers ``planestat:vigorfield:<reason>``).
    ValueError
        As for `anchorfield`; ``badPixel`` names the pixel by its zero-based
        NumPy index: "plane 2 (input 3) holds NaN at [12, 17]; ...".

    %(warns_scaled)s

    See Also
    --------
    anchorfield, vigorsheet, moodcull, stillcull, planestat.dask.vigorfield

    Notes
    -----
    Histograms and the score as for `anchorfield`; the mean and the sample
    deviation (over 48) of plane 2's window use the values themselves,
    fractions included; the fitted density uses 6.28318 for 2*pi. A score
    equal to threshold is alike; a NaN threshold or weight is never alike (so
    it marks every rough, non-normal window). A deviation of exactly 2, or a
    constant window, leaves 1.

    Examples
    --------
    >>> import numpy as np
    >>> from planestat import vigorfield
    >>> P = np.zeros((21, 21)); P[7:14:2, 7:14] = 200
    >>> vigorfield(np.dstack([P, P, P]), [1, 1, 1], np.inf)[10, 10]
    0.5
    >>> vigorfield(np.stack([P, P, P]), [1, 1, 1], np.inf, channel_axis=0)[10, 10]
    0.5
    """
    return _planestat.vigorfield(image, weights, threshold, *planes_form,
                                 channel_axis=channel_axis, threads=threads)


@_checked_arguments
def vigorsheet(image, weights, threshold, *planes_form, channel_axis=-1, threads=None):
    """vigorsheet(image, weights, threshold, *, channel_axis=-1, threads=None)
    vigorsheet(plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, threads=None)

    Score map of how far plane 2 is from normal where planes differ.

    Looks at the 11-by-11 window centred on every pixel at least 5 rows and 5
    columns from each edge. Where the three planes are not alike enough
    (score below `threshold`), the pixel gets 1 - D, D being the distance
    between plane 2's normalized histogram and the normal density fitted to
    the window's mean and deviation. Every other element, including the
    5-pixel border and windows in which plane 2 is constant, is 1. The planes
    may also be given one by one:
    ``vigorsheet(plane0, plane1, plane2, weights, threshold)``.

    Parameters
    ----------
    image : array_like, shape (M, N, 3), or (3, M, N) with ``channel_axis=0``
        The three planes as the channels of one image, grey levels: every
        pixel must lie above -1 and below 256. Any real dtype whose values
        are doubles (uint8, float64, float32, float16, any integer, bool).
    %(map_options)s

    Returns
    -------
    S : ndarray of float64, shape (M, N)
        No element above 1. Nearly constant windows (a tiny but nonzero
        deviation) have a tall fitted density and so a large D: elements far
        below 0 are normal. When M or N is at most 10 no window fits and `S`
        is all 1.

    Raises
    ------
    TypeError
        As for `anchorfield` (identifiers ``planestat:vigorsheet:<reason>``).
    ValueError
        As for `anchorfield`; ``badPixel`` names the pixel by its zero-based
        NumPy index.

    %(warns_scaled)s

    See Also
    --------
    anchorfield, vigorfield, moodcull, stillcull, planestat.dask.vigorsheet

    Notes
    -----
    Histograms and the score as for `anchorfield`. Plane 2's histogram is
    scaled by 1/121; the mean and the sample deviation (over 120) use the
    values themselves, fractions included; the density at grey level k is
    ``exp(-(k-mean)**2/(2*dev**2)) / (sqrt(6.28318)*dev)``, and D is the
    square root of the sum over k = 0..255 of the squared differences. A
    score equal to threshold is alike; a NaN threshold or weight is never
    alike. Results are exact to the last bit for this order of operations.

    Examples
    --------
    >>> import numpy as np
    >>> from planestat import vigorsheet
    >>> image = np.full((11, 11, 3), 100.0); image[3, 7] = 101
    >>> vigorsheet(image, [1, 1, 1], np.inf)[5, 5]   # one odd pixel among 120
    -2.378...
    """
    return _planestat.vigorsheet(image, weights, threshold, *planes_form,
                                 channel_axis=channel_axis, threads=threads)


@_checked_arguments
def stillcull(points, plane2, threshold, *planes_form, channel_axis=-1, threads=None):
    """stillcull(points, plane2, threshold, *, channel_axis=-1, threads=None)
    stillcull(points, plane0, plane1, plane2, threshold, *, channel_axis=-1, threads=None)

    Flag points whose window departs from its own normal fit.

    Judges each of n points by the 41-by-41 window of plane 2 centred on it.
    The window's 256-bin histogram, normalized to sum to 1, is compared with
    the normal density that has the window's own mean and sample deviation;
    ``F[i]`` is 1 when that distance is greater than `threshold` and 2
    otherwise. Only plane 2 is read: pass it, or the whole image. The common
    form ``stillcull(points, plane0, plane1, plane2, threshold)`` (that of
    `moodcull`) keeps working; planes 0 and 1 are never read there and may be
    anything, None included.

    Parameters
    ----------
    points : array_like, shape (n, 2)
        Rows [x, y]: zero-based column x and row y, both truncated toward
        zero (20.9 counts as 20). n = 0 gives an empty result.
    plane2 : array_like, shape (M, N), or an image (M, N, 3)
        Plane 2, grey levels: every pixel of a judged window must lie above
        -1 and below 256; or an image whose channel 2 (along `channel_axis`)
        is read. Any real dtype whose values are doubles. Its shape bounds the
        points.
    threshold : float
        The distance threshold.
    plane0, plane1 : object
        Only in the second form, before plane 2: never read, they may be
        anything, None included.
    channel_axis : int, optional
        The channel axis of an image `plane2`: -1 (the default) for (M, N,
        3), 0 for (3, M, N). Not used for a 2-D plane.
    %(threads)s

    %(flags_returns)s

    Raises
    ------
    TypeError
        ``planestat:stillcull:notRealDouble``: points not real, or plane 2 of
        no real dtype; ``notRealScalar``: threshold not one real number;
        ``notConvertible``: NumPy's own TypeError; ``maskedArray``;
        ``nargin``: neither 3 nor 5 positional arguments, or a keyword it
        does not take; ``badChannelAxis``, ``badThreads``.
    ValueError
        ``badShape``: points not (n, 2), or plane 2 neither 2-D nor an image
        of 3 channels; ``inexactValue``; ``notConvertible``: NumPy's own
        ValueError; ``badPixel``: a pixel of a judged window has no bin; the
        message gives its zero-based NumPy index ("plane 2 (input 2) holds
        -Inf at [0, 0]; ...") and the attributes ``plane``, ``row``,
        ``column`` and ``value`` say the same.

    %(warns_scaled)s

    See Also
    --------
    moodcull, planestat.dask.stillcull

    Notes
    -----
    %(judged_points)s
    infinite or huge coordinate. Bin b of the histogram counts the pixels
    whose value truncates to b, times 1/1681; the mean and the sample
    deviation (divisor 1680) use the values themselves. The density at bin k
    is ``exp(-(k-mean)**2/(2*dev**2)) / (sqrt(6.28318)*dev)``, and the
    distance is the Euclidean norm of density minus histogram over the 256
    bins. A window of one value throughout has deviation 0 and a NaN
    distance, so it gets 2 whatever threshold is; a NaN threshold gives 2 for
    every point; a distance equal to threshold gives 2.

    Examples
    --------
    >>> import numpy as np
    >>> from planestat import stillcull
    >>> A = np.mod(np.arange(1681.0).reshape(41, 41, order="F") ** 2, 256)
    >>> stillcull([[20, 20], [20, 21]], A, 0.01)
    array([1., 2.])
    >>> stillcull([[20, 20], [20, 21]], np.dstack([A, A, A]), 0.01)   # channel 2
    array([1., 2.])
    """
    return _planestat.stillcull(points, plane2, threshold, *planes_form,
                                channel_axis=channel_axis, threads=threads)


@_checked_arguments
def moodcull(points, image, weights, threshold, *planes_form, channel_axis=-1, threads=None):
    """moodcull(points, image, weights, threshold, *, channel_axis=-1, threads=None)
    moodcull(points, plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, threads=None)

    Flag points by how alike three planes look around them.

    Judges each of n points by the 21-by-21 window centred on it in each of
    three planes. The three windows' 256-bin histograms are compared pairwise
    by cosine similarity, giving T0 (planes 0 and 1), T1 (0 and 2) and T2 (1
    and 2), and weighed into the score ``((0 + w[0]*T0) + w[1]*T1) +
    w[2]*T2``. ``F[i]`` is 2 when the score reaches `threshold` and 1 when it
    falls below. The planes may also be given one by one:
    ``moodcull(points, plane0, plane1, plane2, weights, threshold)``.

    Parameters
    ----------
    points : array_like, shape (n, 2)
        Rows [x, y]: zero-based column x and row y, both truncated toward
        zero (10.9 counts as 10). n = 0 gives an empty result.
    image : array_like, shape (M, N, 3), or (3, M, N) with ``channel_axis=0``
        The three planes as the channels of one image, grey levels: every
        pixel of a judged window must lie above -1 and below 256. Any real
        dtype whose values are doubles. Its shape bounds the points.
    %(weights)s
    threshold : float
        The score threshold.
    plane0, plane1, plane2 : array_like, shape (M, N)
        The second form's planes, given one by one in place of `image`: 2-D
        arrays of one shape, each read as a channel of `image` is.
    %(channel_axis)s
    %(threads)s

    %(flags_returns)s

    Raises
    ------
    TypeError
        ``planestat:moodcull:notRealDouble``: points, weights or a plane not
        real; ``notRealScalar``; ``notConvertible``; ``maskedArray``;
        ``nargin``: neither 4 nor 6 positional arguments, or a keyword it
        does not take; ``badChannelAxis``, ``badThreads``.
    ValueError
        ``badShape``: points not (n, 2), the image not (M, N, 3) along
        `channel_axis` or a plane not 2-D; ``shapeMismatch``;
        ``inexactValue``; ``tooFewValues``, ``tooManyValues``;
        ``notConvertible``; ``badPixel``: a pixel of a judged window has no
        bin; the message gives its zero-based NumPy index ("plane 1 (input 3)
        holds NaN at [10, 12]; ...", or "[10, 12, 1]" in an image).

    %(warns_scaled)s

    See Also
    --------
    stillcull, planestat.dask.moodcull

    Notes
    -----
    %(judged_points)s
    infinite or huge coordinate. Bin b of a histogram counts the window
    pixels whose value truncates to b. Each similarity lies between 0 and 1
    (within rounding): three identical windows give about 1 each, and windows
    with no bin in common give exactly 0. A score equal to threshold gives 2;
    a NaN threshold or a NaN weight gives 1 for every judged point.

    Examples
    --------
    >>> import numpy as np
    >>> from planestat import moodcull
    >>> A = np.mod(np.arange(441.0).reshape(21, 21, order="F") ** 2, 256)
    >>> moodcull([[10, 10], [10, 11]], np.dstack([A, A, A]), [1, 1, 1], 2.5)
    array([2., 2.])
    >>> moodcull([[10, 10], [10, 11]], A, A.T, A, [1, 0, 0], 1.5)
    array([1., 2.])
    """
    return _planestat.moodcull(points, image, weights, threshold, *planes_form,
                               channel_axis=channel_axis, threads=threads)


@_checked_arguments
def ringsample(points):
    """Resample a contour to one point per whole degree of direction.

    For every whole degree j = 0..359, picks the contour point whose
    direction seen from the origin (0, 0) lies nearest to j degrees, measured
    from the +x axis toward the +y axis. Contours of any length so become
    comparable row by row.

    Parameters
    ----------
    points : array_like, shape (n, 2)
        Rows [x, y], n at least 1; float64, float32 or integer values.

    Returns
    -------
    T : ndarray of float64, shape (360, 2)
        ``T[j]`` is the [x, y] of the point chosen for degree j, copied from
        `points` (not a unit vector).

    Raises
    ------
    TypeError
        ``planestat:ringsample:notRealDouble``: points not a real array;
        ``notConvertible``: NumPy's own TypeError; ``maskedArray``;
        ``nargin``: not one argument.
    ValueError
        ``badShape``: points not (n, 2); ``badCount``: no point;
        ``inexactValue``; ``notConvertible``: NumPy's own ValueError (a
        ragged list).

    See Also
    --------
    driftgauge, rimvane

    Notes
    -----
    Direction j is the angle ``3.14159265*(2*(j/360))`` radians; the constant
    is slightly below pi, so every direction lies slightly below its whole
    degree, and a point exactly between two degrees goes to the lower one.
    Distances are those between unit vectors; on a tie the earlier point
    wins. A point at the origin has no direction and is never chosen, except
    that when it is the first point every row holds it.

    Examples
    --------
    >>> from planestat import ringsample
    >>> ringsample([[1, 0], [0, 1], [-1, 0], [0, -1]])[46]   # degree 46
    array([0., 1.])
    """
    return _planestat.ringsample(points)


@_checked_arguments
def driftgauge(first, second):
    """Offset between two contours, compared direction by direction.

    Resamples both contours to one point per whole degree (as `ringsample`
    does), pairs the two points of every degree, and returns a quarter of
    their mean Euclidean distance:
    ``d = 0.25 * (sum over j = 0..359 of |B_j - A_j|) / 360``.

    Parameters
    ----------
    first, second : array_like, shapes (na, 2) and (nb, 2)
        Contours of rows [x, y] about the origin, each with at least one
        point. The two counts need not agree.

    Returns
    -------
    d : float
        In the units of the coordinates. Two identical contours give 0; a NaN
        or inf coordinate in a chosen point gives NaN or inf.

    Raises
    ------
    TypeError
        ``planestat:driftgauge:notRealDouble``: a contour not a real array;
        ``notConvertible``: NumPy's own TypeError; ``maskedArray``;
        ``nargin``: not two arguments.
    ValueError
        ``badShape``: a contour not (n, 2); ``badCount``: a contour without
        points; ``inexactValue``; ``notConvertible``: NumPy's own ValueError.

    See Also
    --------
    ringsample

    Examples
    --------
    >>> import numpy as np
    >>> from planestat import driftgauge
    >>> square = np.array([[1, 0], [0, 1], [-1, 0], [0, -1]], float)
    >>> driftgauge(square, 2 * square)
    0.25
    """
    return _planestat.driftgauge(first, second)


@_checked_arguments
def rimvane(edgels, threshold):
    """Sort edge-element vectors into 360 one-degree direction bins.

    Puts each of n edge-element vectors in the bin of its whole-degree
    direction and returns one vector per bin: the longest vector of the bin,
    laid exactly along the bin's direction, when the bin's lengths lie close
    together; [0, 0] when the bin is empty, holds 30 vectors or more, or has a
    gap between neighbouring lengths larger than `threshold`.

    Parameters
    ----------
    edgels : array_like, shape (n, 2)
        Rows [x, y]; n = 0 gives all zeros.
    threshold : float
        Largest allowed gap between neighbouring lengths in a bin. A negative
        or NaN threshold refuses every bin of 2 or more vectors.

    Returns
    -------
    T : ndarray of float64, shape (360, 2)
        ``T[j] = [m*sin(theta_j), m*cos(theta_j)]`` for bin j = 0..359, m
        being the longest length of the bin, or [0, 0].

    Raises
    ------
    TypeError
        ``planestat:rimvane:notRealDouble``: edgels not a real array;
        ``notRealScalar``: threshold not one real number;
        ``notConvertible``: NumPy's own TypeError; ``maskedArray``;
        ``nargin``: not two arguments.
    ValueError
        ``badShape``: edgels not (n, 2); ``inexactValue``;
        ``notConvertible``: NumPy's own ValueError, e.g. for a ragged list:
        "input 1 (edge-element vectors) of rimvane cannot be read as a NumPy
        array: setting an array element with a sequence. ...".

    See Also
    --------
    ringsample, driftgauge

    Notes
    -----
    Directions are measured from the +y axis toward the +x axis: a vector
    along +y has direction 0, along +x 90, along -y 180, along -x 270, and
    the output rows follow the same convention. Bin j's direction is
    ``theta_j = 3.14159265*(2*(j/360))`` radians; the constant lies slightly
    below pi, so ``T[90]`` of a unit vector along +x is [1, 1.8e-9], not
    [1, 0].

    Components, lengths and the arc tangent of each direction are rounded to
    single precision at fixed points, and the degree value is truncated
    toward zero before its quadrant is added. As a result bins 0 and 180
    cover nearly two degrees (from -1 to 1 and from 179 to 181), bins 1 to 89
    and 181 to 269 cover [j, j+1), bins 91 to 179 and 271 to 359 cover
    (j-1, j], and bins 90 and 270 take the directions whose single-precision
    arc tangent is a right angle. Lengths that differ only beyond single
    precision count as equal, and gaps are single-precision differences.

    A bin holds at most 29 vectors: the 30th closes it, and every later
    vector for it is ignored. A bin with one vector returns it whatever the
    threshold. A vector of zero length, or with a component or length that is
    not finite in single precision (NaN, inf, 1e39), has no direction and is
    skipped: it neither counts in a bin nor closes one. The order of the
    vectors does not matter.

    Examples
    --------
    >>> from planestat import rimvane
    >>> T = rimvane([[3, 4], [0, 2], [0, 5]], 3)
    >>> T[36]   # bin 36: 5*[sin(theta_36), cos(theta_36)]
    array([2.93892626, 4.04508497])
    >>> T[0]    # bin 0: lengths 2 and 5, gap 3 <= 3
    array([0., 5.])
    """
    return _planestat.rimvane(edgels, threshold)


# The window functions' docstrings name text they share (planestat._docs).
for _function in (anchorfield, vigorfield, vigorsheet):
    _docs.fill()(_function)
del _function
_docs.fill(radius="20", size="41", planes="plane")(stillcull)
_docs.fill(radius="10", size="21", planes="planes")(moodcull)


def default_thread_count():
    """Threads each call uses by default.

    Returns
    -------
    int
        PLANESTAT_THREADS when it is a positive integer, else every core the
        process may run on.
    """
    return _planestat.default_thread_count()
