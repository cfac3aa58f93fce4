"""planestat: exact window and direction statistics of image planes.

Eight functions, the same results to the bit as planestat's Octave functions:

- window functions over three image planes (grey levels above -1 and below
  256, as 2-D float64 or uint8 arrays): the point classifiers ``stillcull``
  and ``moodcull`` and the dense maps ``anchorfield``, ``vigorfield`` and
  ``vigorsheet``;
- direction functions over point lists: ``ringsample``, ``driftgauge`` and
  ``rimvane``.

Conventions shared by all eight:

- A plane is a 2-D array of M rows and N columns (the size of a map comes from
  its planes). C- or Fortran-ordered: a Fortran-ordered float64 or uint8 array
  is read in place, anything else through one Fortran-ordered copy. The input
  is never changed.
- Points are an (n, 2) array of rows [x, y]; for the window functions x is a
  zero-based column and y a zero-based row (pixel I[y, x]), both truncated
  toward zero.
- Weights are three numbers applied to the similarities of planes (0, 1),
  (0, 2) and (1, 2); thresholds are real numbers.
- Points and weights may be float64, float32 or integer arrays (or lists):
  every value is read as the double it equals, and one that no double holds
  exactly (an int64 beyond 2**53, say) raises ValueError (``inexactValue``).
  Planes must be float64 or uint8 arrays: another dtype raises TypeError,
  since how a plane is read depends on its class.
- Bad input raises TypeError (wrong kind of argument) or ValueError (wrong
  shape, count or pixel value) with the Octave function's message text; the
  exception's ``identifier`` attribute is "planestat:<function>:<reason>".
  Arguments are numbered from 1 in call order ("input 2").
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

from importlib import metadata as _metadata

from . import _planestat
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


def anchorfield(plane0, plane1, plane2, weights, threshold, *, threads=None):
    """Three-level map of how steady and how alike three planes are.

    A = anchorfield(plane0, plane1, plane2, weights, threshold) looks at the
    11-by-11 window centred on every pixel at least 5 rows and 5 columns from
    each edge and labels that pixel:

       1    where plane2 varies little in the window (its deviation is above
            0 and below 2);
      -1    where plane2 varies more and either the three planes are not
            alike enough (score below threshold) or plane2's histogram lies
            farther than 0.15 from the normal density fitted to the window;
      0.5   everywhere else, including the 5-pixel border and windows in
            which plane2 is constant.

    Parameters
        plane0, plane1, plane2 : three M-by-N image planes (2-D float64 or
            uint8 arrays of one shape), grey levels: every pixel must lie
            above -1 and below 256.
        weights : three numbers; threshold : the lowest score that counts as
            alike, a real number.
        threads : keyword only: the threads this call runs on, a positive
            integer (like SciPy's ``workers``). None (the default) takes
            PLANESTAT_THREADS, else every core the process may use. The
            result never depends on it.

    Returns
        A : (M, N) float64 array, every element exactly -1, 0.5 or 1. When M
        or N is at most 10 no window fits and A is all 0.5.

    Details
        Bin b of a window's 256-bin histogram counts the pixels whose value
        truncates to b (-0.5 counts in bin 0, 255.9 in bin 255). The three
        planes' histograms are compared pairwise by cosine similarity, giving
        T0 (planes 0 and 1), T1 (0 and 2) and T2 (1 and 2), and weighed into
        the score ((0 + w[0]*T0) + w[1]*T1) + w[2]*T2. The mean and the sample
        deviation (over 120) of plane2's window use the values themselves,
        fractions included; the fitted density uses 6.28318 for 2*pi. A score
        equal to threshold is alike enough; a NaN threshold or weight is never
        alike enough. A deviation of exactly 2 does not give 1. Results are
        exact to the last bit for the order of operations described here.

    Warnings
        ValuesScaledWarning: every pixel the call reads lies within [0, 1] and
        some are fractions (an image scaled to 0..1: multiply by 255, or pass
        the uint8 image); the result is still the one defined above.

    Errors (identifier: cause)
        planestat:anchorfield:notRealDouble   (TypeError) a plane is not a
            float64 or uint8 array, or weights not a real (integer or
            float) array
        planestat:anchorfield:notRealScalar   (TypeError) threshold is not one
            real number
        planestat:anchorfield:badShape        (ValueError) a plane is not 2-D
        planestat:anchorfield:shapeMismatch   (ValueError) the planes' shapes
            differ
        planestat:anchorfield:tooFewValues,
        planestat:anchorfield:tooManyValues   (ValueError) weights do not hold
            3 values
        planestat:anchorfield:badPixel        (ValueError) a pixel a window
            reads has no bin (NaN, inf, <= -1 or >= 256); the message names
            the plane, its row and column (counted from 1, as in Octave) and
            the value: "plane 2 (input 3) holds NaN at row 3, column 4; ...".
            The exception's attributes plane, row, column (zero-based) and
            value say the same.
        planestat:anchorfield:badThreads      (TypeError, ValueError) threads is
            not a positive integer or None

    Example
        >>> P = np.full((11, 11), 100.0); P[3, 7] = 101
        >>> anchorfield(P, P, P, [1, 1, 1], 0.5)[5, 5]   # the centre varies little
        1.0

    See also vigorfield, vigorsheet, moodcull, stillcull, planestat.dask.
    """
    return _planestat.anchorfield(plane0, plane1, plane2, weights, threshold, threads=threads)


def vigorfield(plane0, plane1, plane2, weights, threshold, *, threads=None):
    """Mark pixels where three planes differ and plane 2 is rough.

    V = vigorfield(plane0, plane1, plane2, weights, threshold) looks at the
    7-by-7 window centred on every pixel at least 10 rows and 10 columns from
    each edge and sets that pixel to 0.5 when all three hold:

      - the three planes are not alike enough (score below threshold);
      - plane2's histogram lies farther than 0.15 from the normal density
        fitted to the window's mean and deviation;
      - plane2's deviation in the window is above 2.

    Every other element, including the 10-pixel border, is 1.

    Parameters
        plane0, plane1, plane2 : three M-by-N image planes (2-D float64 or
            uint8 arrays of one shape), grey levels: every pixel a window
            reads must lie above -1 and below 256. The windows reach 3 pixels
            from their centres, so the outer 7 rows and columns are never
            read and may hold anything.
        weights : three numbers; threshold : the lowest score that counts as
            alike, a real number.
        threads : keyword only: the threads this call runs on, a positive
            integer (like SciPy's ``workers``). None (the default) takes
            PLANESTAT_THREADS, else every core the process may use. The
            result never depends on it.

    Returns
        V : (M, N) float64 array, every element exactly 0.5 or 1. When M or N
        is at most 20 no pixel is evaluated and V is all 1.

    Details
        Bin b of a window's 256-bin histogram counts the pixels whose value
        truncates to b (-0.5 counts in bin 0, 255.9 in bin 255). The three
        planes' histograms are compared pairwise by cosine similarity, giving
        T0 (planes 0 and 1), T1 (0 and 2) and T2 (1 and 2), and weighed into
        the score ((0 + w[0]*T0) + w[1]*T1) + w[2]*T2. The mean and the sample
        deviation (over 48) of plane2's window use the values themselves,
        fractions included; the fitted density uses 6.28318 for 2*pi. A score
        equal to threshold is alike; a NaN threshold or weight is never alike
        (so it marks every rough, non-normal window). A deviation of exactly
        2, or a constant window, leaves 1.

    Warnings
        ValuesScaledWarning: every pixel the call reads lies within [0, 1] and
        some are fractions (an image scaled to 0..1: multiply by 255, or pass
        the uint8 image); the result is still the one defined above.

    Errors (identifier: cause)
        planestat:vigorfield:notRealDouble   (TypeError) a plane is not a
            float64 or uint8 array, or weights not a real (integer or
            float) array
        planestat:vigorfield:notRealScalar   (TypeError) threshold is not one
            real number
        planestat:vigorfield:badShape        (ValueError) a plane is not 2-D
        planestat:vigorfield:shapeMismatch   (ValueError) the planes' shapes
            differ
        planestat:vigorfield:tooFewValues,
        planestat:vigorfield:tooManyValues   (ValueError) weights do not hold
            3 values
        planestat:vigorfield:badPixel        (ValueError) a pixel a window
            reads has no bin (NaN, inf, <= -1 or >= 256); the message names
            the plane, its row and column (counted from 1, as in Octave) and
            the value: "plane 2 (input 3) holds NaN at row 3, column 4; ...".
            The exception's attributes plane, row, column (zero-based) and
            value say the same.
        planestat:vigorfield:badThreads      (TypeError, ValueError) threads is
            not a positive integer or None

    Example
        >>> P = np.zeros((21, 21)); P[7:14:2, 7:14] = 200
        >>> vigorfield(P, P, P, [1, 1, 1], np.inf)[10, 10]
        0.5

    See also anchorfield, vigorsheet, moodcull, stillcull, planestat.dask.
    """
    return _planestat.vigorfield(plane0, plane1, plane2, weights, threshold, threads=threads)


def vigorsheet(plane0, plane1, plane2, weights, threshold, *, threads=None):
    """Score map of how far plane 2 is from normal where planes differ.

    S = vigorsheet(plane0, plane1, plane2, weights, threshold) looks at the
    11-by-11 window centred on every pixel at least 5 rows and 5 columns from
    each edge. Where the three planes are not alike enough (score below
    threshold), the pixel gets 1 - D, D being the distance between plane2's
    normalized histogram and the normal density fitted to the window's mean
    and deviation. Every other element, including the 5-pixel border and
    windows in which plane2 is constant, is 1.

    Parameters
        plane0, plane1, plane2 : three M-by-N image planes (2-D float64 or
            uint8 arrays of one shape), grey levels: every pixel must lie
            above -1 and below 256.
        weights : three numbers; threshold : the lowest score that counts as
            alike, a real number.
        threads : keyword only: the threads this call runs on, a positive
            integer (like SciPy's ``workers``). None (the default) takes
            PLANESTAT_THREADS, else every core the process may use. The
            result never depends on it.

    Returns
        S : (M, N) float64 array, no element above 1. Nearly constant windows
        (a tiny but nonzero deviation) have a tall fitted density and so a
        large D: elements far below 0 are normal. When M or N is at most 10 no
        window fits and S is all 1.

    Details
        Bin b of a window's 256-bin histogram counts the pixels whose value
        truncates to b (-0.5 counts in bin 0, 255.9 in bin 255). The three
        planes' histograms are compared pairwise by cosine similarity, giving
        T0 (planes 0 and 1), T1 (0 and 2) and T2 (1 and 2), and weighed into
        the score ((0 + w[0]*T0) + w[1]*T1) + w[2]*T2. Plane2's histogram is
        scaled by 1/121; the mean and the sample deviation (over 120) use the
        values themselves, fractions included; the density at grey level k is
        exp(-(k-mean)**2/(2*dev**2)) / (sqrt(6.28318)*dev), and D is the
        square root of the sum over k = 0..255 of the squared differences. A
        score equal to threshold is alike; a NaN threshold or weight is never
        alike. Results are exact to the last bit for this order of operations.

    Warnings
        ValuesScaledWarning: every pixel the call reads lies within [0, 1] and
        some are fractions (an image scaled to 0..1: multiply by 255, or pass
        the uint8 image); the result is still the one defined above.

    Errors (identifier: cause)
        planestat:vigorsheet:notRealDouble   (TypeError) a plane is not a
            float64 or uint8 array, or weights not a real (integer or
            float) array
        planestat:vigorsheet:notRealScalar   (TypeError) threshold is not one
            real number
        planestat:vigorsheet:badShape        (ValueError) a plane is not 2-D
        planestat:vigorsheet:shapeMismatch   (ValueError) the planes' shapes
            differ
        planestat:vigorsheet:tooFewValues,
        planestat:vigorsheet:tooManyValues   (ValueError) weights do not hold
            3 values
        planestat:vigorsheet:badPixel        (ValueError) a pixel a window
            reads has no bin (NaN, inf, <= -1 or >= 256); the message names
            the plane, its row and column (counted from 1, as in Octave) and
            the value: "plane 2 (input 3) holds NaN at row 3, column 4; ...".
            The exception's attributes plane, row, column (zero-based) and
            value say the same.
        planestat:vigorsheet:badThreads      (TypeError, ValueError) threads is
            not a positive integer or None

    Example
        >>> P = np.full((11, 11), 100.0); P[3, 7] = 101
        >>> vigorsheet(P, P, P, [1, 1, 1], np.inf)[5, 5]   # one odd pixel among 120
        -2.4...

    See also anchorfield, vigorfield, moodcull, stillcull, planestat.dask.
    """
    return _planestat.vigorsheet(plane0, plane1, plane2, weights, threshold, threads=threads)


def stillcull(points, plane0, plane1, plane2, threshold, *, threads=None):
    """Flag points whose window departs from its own normal fit.

    F = stillcull(points, plane0, plane1, plane2, threshold) judges each of n
    points by the 41-by-41 window of plane2 centred on it. The window's
    256-bin histogram, normalized to sum to 1, is compared with the normal
    density that has the window's own mean and sample deviation; F[i] is 1
    when that distance is greater than threshold and 2 otherwise.

    Parameters
        points : (n, 2) array of rows [x, y], zero-based column x and
            row y, both truncated toward zero (20.9 counts as 20). n = 0 gives
            an empty result.
        plane0, plane1 : accepted for the common call form (that of moodcull)
            and never read: any value, None included, will do.
        plane2 : the M-by-K image plane (2-D float64 or uint8), grey levels:
            every pixel of a judged window must lie above -1 and below 256.
            Its shape bounds the points.
        threshold : the distance threshold, a real number.
        threads : keyword only: the threads this call runs on, a positive
            integer (like SciPy's ``workers``). None (the default) takes
            PLANESTAT_THREADS, else every core the process may use. The
            result never depends on it.

    Returns
        F : (n,) float64 array, each element exactly 1 or 2.

    Details
        Point (x, y) is judged only when its window, rows y-20..y+20 and
        columns x-20..x+20, lies wholly inside the plane; every other point
        gets 2, including any point when M or K is below 41 and any point
        with a NaN, infinite or huge coordinate. Bin b of the histogram counts
        the pixels whose value truncates to b, times 1/1681; the mean and the
        sample deviation (divisor 1680) use the values themselves. The
        density at bin k is exp(-(k-mean)**2/(2*dev**2)) / (sqrt(6.28318)*dev),
        and the distance is the Euclidean norm of density minus histogram
        over the 256 bins. A window of one value throughout has deviation 0
        and a NaN distance, so it gets 2 whatever threshold is; a NaN
        threshold gives 2 for every point; a distance equal to threshold
        gives 2.

    Warnings
        ValuesScaledWarning: every pixel the call reads lies within [0, 1] and
        some are fractions (an image scaled to 0..1: multiply by 255, or pass
        the uint8 image); the result is still the one defined above.

    Errors (identifier: cause)
        planestat:stillcull:notRealDouble  (TypeError) points not a real
                                           array or plane2 not float64/uint8
        planestat:stillcull:notRealScalar  (TypeError) threshold is not one
                                           real number
        planestat:stillcull:badShape       (ValueError) points not (n, 2) or
                                           plane2 not 2-D
        planestat:stillcull:badPixel       (ValueError) a pixel of a judged
                                           window has no bin (NaN, inf, <= -1
                                           or >= 256); the message names its
                                           row and column (counted from 1)
        planestat:stillcull:badThreads      (TypeError, ValueError) threads is
            not a positive integer or None

    Example
        >>> A = np.mod(np.arange(1681.0).reshape(41, 41, order="F") ** 2, 256)
        >>> stillcull([[20, 20], [20, 21]], None, None, A, 0.01)
        array([1., 2.])

    See also moodcull.
    """
    return _planestat.stillcull(points, plane0, plane1, plane2, threshold, threads=threads)


def moodcull(points, plane0, plane1, plane2, weights, threshold, *, threads=None):
    """Flag points by how alike three planes look around them.

    F = moodcull(points, plane0, plane1, plane2, weights, threshold) judges
    each of n points by the 21-by-21 window centred on it in each of three
    planes. The three windows' 256-bin histograms are compared pairwise by
    cosine similarity, giving T0 (planes 0 and 1), T1 (0 and 2) and T2 (1 and
    2), and weighed into the score ((0 + w[0]*T0) + w[1]*T1) + w[2]*T2. F[i]
    is 2 when the score reaches threshold and 1 when it falls below.

    Parameters
        points : (n, 2) array of rows [x, y], zero-based column x and
            row y, both truncated toward zero (10.9 counts as 10). n = 0 gives
            an empty result.
        plane0, plane1, plane2 : three M-by-K image planes (2-D float64 or
            uint8 arrays of one shape), grey levels: every pixel of a judged
            window must lie above -1 and below 256. Their shape bounds the
            points.
        weights : three numbers; threshold : the score threshold, a real
            number.
        threads : keyword only: the threads this call runs on, a positive
            integer (like SciPy's ``workers``). None (the default) takes
            PLANESTAT_THREADS, else every core the process may use. The
            result never depends on it.

    Returns
        F : (n,) float64 array, each element exactly 1 or 2.

    Details
        Point (x, y) is judged only when its window, rows y-10..y+10 and
        columns x-10..x+10, lies wholly inside the planes; every other point
        gets 2, including any point when M or K is below 21 and any point with
        a NaN, infinite or huge coordinate. Bin b of a histogram counts the
        window pixels whose value truncates to b. Each similarity lies between
        0 and 1 (within rounding): three identical windows give about 1 each,
        and windows with no bin in common give exactly 0. A score equal to
        threshold gives 2; a NaN threshold or a NaN weight gives 1 for every
        judged point.

    Warnings
        ValuesScaledWarning: every pixel the call reads lies within [0, 1] and
        some are fractions (an image scaled to 0..1: multiply by 255, or pass
        the uint8 image); the result is still the one defined above.

    Errors (identifier: cause)
        planestat:moodcull:notRealDouble   (TypeError) points or weights not
                                           a real array, a plane not
                                           float64/uint8
        planestat:moodcull:notRealScalar   (TypeError) threshold is not one
                                           real number
        planestat:moodcull:badShape        (ValueError) points not (n, 2) or a
                                           plane not 2-D
        planestat:moodcull:shapeMismatch   (ValueError) the planes' shapes
                                           differ
        planestat:moodcull:tooFewValues,
        planestat:moodcull:tooManyValues   (ValueError) weights do not hold 3
                                           values
        planestat:moodcull:badPixel        (ValueError) a pixel of a judged
                                           window has no bin; the message
                                           names the plane, its row and column
                                           (counted from 1) and the value
        planestat:moodcull:badThreads      (TypeError, ValueError) threads is
            not a positive integer or None

    Example
        >>> A = np.mod(np.arange(441.0).reshape(21, 21, order="F") ** 2, 256)
        >>> moodcull([[10, 10], [10, 11]], A, A, A, [1, 1, 1], 2.5)
        array([2., 2.])
        >>> moodcull([[10, 10], [10, 11]], A, A.T, A, [1, 0, 0], 1.5)
        array([1., 2.])

    See also stillcull.
    """
    return _planestat.moodcull(points, plane0, plane1, plane2, weights, threshold, threads=threads)


def ringsample(points):
    """Resample a contour to one point per whole degree of direction.

    T = ringsample(points) takes a contour of n points and, for every whole
    degree j = 0..359, picks the contour point whose direction seen from the
    origin (0, 0) lies nearest to j degrees, measured from the +x axis toward
    the +y axis. Contours of any length so become comparable row by row.

    Parameters
        points : (n, 2) array of rows [x, y], n at least 1.

    Returns
        T : (360, 2) float64 array; T[j] is the [x, y] of the point chosen for
        degree j, copied from points (not a unit vector).

    Details
        Direction j is the angle 3.14159265*(2*(j/360)) radians; the constant
        is slightly below pi, so every direction lies slightly below its whole
        degree, and a point exactly between two degrees goes to the lower one.
        Distances are those between unit vectors; on a tie the earlier point
        wins. A point at the origin has no direction and is never chosen,
        except that when it is the first point every row holds it.

    Errors (identifier: cause)
        planestat:ringsample:notRealDouble  (TypeError) points not a real array
        planestat:ringsample:badShape       (ValueError) points not (n, 2)
        planestat:ringsample:badCount       (ValueError) no point

    Example
        >>> ringsample([[1, 0], [0, 1], [-1, 0], [0, -1]])[46]   # degree 46
        array([0., 1.])

    See also driftgauge, rimvane.
    """
    return _planestat.ringsample(points)


def driftgauge(first, second):
    """Offset between two contours, compared direction by direction.

    d = driftgauge(first, second) resamples both contours to one point per
    whole degree (as ringsample does), pairs the two points of every degree,
    and returns a quarter of their mean Euclidean distance:
        d = 0.25 * (sum over j = 0..359 of |B_j - A_j|) / 360.

    Parameters
        first, second : contours, (na, 2) and (nb, 2) arrays of rows
            [x, y] about the origin, each with at least one point. The two
            counts need not agree.

    Returns
        d : float, in the units of the coordinates. Two identical contours
        give 0; a NaN or inf coordinate in a chosen point gives NaN or inf.

    Errors (identifier: cause)
        planestat:driftgauge:notRealDouble  (TypeError) a contour not a real array
        planestat:driftgauge:badShape       (ValueError) a contour not (n, 2)
        planestat:driftgauge:badCount       (ValueError) a contour without
                                            points

    Example
        >>> square = np.array([[1, 0], [0, 1], [-1, 0], [0, -1]], float)
        >>> driftgauge(square, 2 * square)
        0.25

    See also ringsample.
    """
    return _planestat.driftgauge(first, second)


def rimvane(edgels, threshold):
    """Sort edge-element vectors into 360 one-degree direction bins.

    T = rimvane(edgels, threshold) takes n edge-element vectors, puts each in
    the bin of its whole-degree direction, and returns one vector per bin: the
    longest vector of the bin, laid exactly along the bin's direction, when
    the bin's lengths lie close together; [0, 0] when the bin is empty, holds
    30 vectors or more, or has a gap between neighbouring lengths larger than
    threshold.

    Parameters
        edgels : (n, 2) array of rows [x, y]; n = 0 gives all zeros.
        threshold : largest allowed gap between neighbouring lengths in a bin,
            a real number. A negative or NaN threshold refuses every bin of 2
            or more vectors.

    Returns
        T : (360, 2) float64 array: T[j] = [m*sin(theta_j), m*cos(theta_j)]
        for bin j = 0..359, m being the longest length of the bin, or [0, 0].

    Details
        Directions are measured from the +y axis toward the +x axis: a vector
        along +y has direction 0, along +x 90, along -y 180, along -x 270, and
        the output rows follow the same convention. Bin j's direction is
        theta_j = 3.14159265*(2*(j/360)) radians; the constant lies slightly
        below pi, so T[90] of a unit vector along +x is [1, 1.8e-9], not
        [1, 0].

        Components, lengths and the arc tangent of each direction are rounded
        to single precision at fixed points, and the degree value is truncated
        toward zero before its quadrant is added. As a result bins 0 and 180
        cover nearly two degrees (from -1 to 1 and from 179 to 181), bins 1
        to 89 and 181 to 269 cover [j, j+1), bins 91 to 179 and 271 to 359
        cover (j-1, j], and bins 90 and 270 take the directions whose
        single-precision arc tangent is a right angle. Lengths that differ
        only beyond single precision count as equal, and gaps are
        single-precision differences.

        A bin holds at most 29 vectors: the 30th closes it, and every later
        vector for it is ignored. A bin with one vector returns it whatever
        the threshold. A vector of zero length, or with a component or length
        that is not finite in single precision (NaN, inf, 1e39), has no
        direction and is skipped: it neither counts in a bin nor closes one.
        The order of the vectors does not matter.

    Errors (identifier: cause)
        planestat:rimvane:notRealDouble  (TypeError) edgels not a real array
        planestat:rimvane:notRealScalar  (TypeError) threshold is not one
                                         real number
        planestat:rimvane:badShape       (ValueError) edgels not (n, 2)

    Example
        >>> T = rimvane([[3, 4], [0, 2], [0, 5]], 3)
        >>> T[36]   # bin 36: 5*[sin(theta_36), cos(theta_36)]
        array([2.93892626, 4.04508497])
        >>> T[0]    # bin 0: lengths 2 and 5, gap 3 <= 3
        array([0., 5.])

    See also ringsample, driftgauge.
    """
    return _planestat.rimvane(edgels, threshold)


def default_thread_count():
    """Threads each call uses: PLANESTAT_THREADS when it is a positive
    integer, else every core the process may run on."""
    return _planestat.default_thread_count()
