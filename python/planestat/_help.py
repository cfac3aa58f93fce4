"""What each public function of planestat says in help(): the prose, keyed by
the function's name. The numbers a row of the call table gives (window side,
radius, border and what follows from them) are placeholders filled from the
row (planestat._docs); a function without prose here gets a docstring made
from its row alone."""

HELP = {}

HELP["anchorfield"] = """\
Three-level map of how steady and how alike three planes are.

    Looks at the %(side)s-by-%(side)s window centred on every pixel at least
    %(border)s rows and %(border)s columns from each edge and labels that pixel:

    - 1 where plane 2 varies little in the window (its deviation is above 0
      and below 2);
    - -1 where plane 2 varies more and either the three planes are not alike
      enough (score below `threshold`) or plane 2's histogram lies farther
      than 0.15 from the normal density fitted to the window;
    - 0.5 everywhere else, including the %(border)s-pixel border and windows
      in which plane 2 is constant.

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
        Every element exactly -1, 0.5 or 1. When M or N is at most %(twice_border)s no
        window fits and `A` is all 0.5.

    Raises
    ------
    TypeError
        ``planestat:anchorfield:notRealDouble``: a plane of no real dtype
        (complex, object, strings, float128), or weights not real;
        ``notRealScalar``: threshold not one real number; ``notConvertible``:
        NumPy's own TypeError for an argument it cannot convert;
        ``maskedArray``: a masked array (numpy.ma); ``nargin``: neither %(image_count)s nor
        %(plane_count)s positional arguments, or a keyword it does not take;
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
    deviation (over %(window_pixels_less_one)s) of plane 2's window use the values themselves,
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

HELP["vigorfield"] = """\
Mark pixels where three planes differ and plane 2 is rough.

    Looks at the %(side)s-by-%(side)s window centred on every pixel at least
    %(border)s rows and %(border)s columns from each edge and sets that pixel
    to 0.5 when all three hold:

    - the three planes are not alike enough (score below `threshold`);
    - plane 2's histogram lies farther than 0.15 from the normal density
      fitted to the window's mean and deviation;
    - plane 2's deviation in the window is above 2.

    Every other element, including the %(border)s-pixel border, is 1. The planes may
    also be given one by one:
    ``vigorfield(plane0, plane1, plane2, weights, threshold)``.

    Parameters
    ----------
    image : array_like, shape (M, N, 3), or (3, M, N) with ``channel_axis=0``
        The three planes as the channels of one image, grey levels: every
        pixel a window reads must lie above -1 and below 256. The windows
        reach %(radius)s pixels from their centres, so the outer %(unread_rim)s rows and columns
        are never read and may hold anything. Any real dtype whose values are
        doubles (uint8, float64, float32, float16, any integer, bool).
    %(map_options)s

    Returns
    -------
    V : ndarray of float64, shape (M, N)
        Every element exactly 0.5 or 1. When M or N is at most %(twice_border)s no pixel is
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
    deviation (over %(window_pixels_less_one)s) of plane 2's window use the values themselves,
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

HELP["vigorsheet"] = """\
Score map of how far plane 2 is from normal where planes differ.

    Looks at the %(side)s-by-%(side)s window centred on every pixel at least
    %(border)s rows and %(border)s columns from each edge. Where the three
    planes are not alike enough (score below `threshold`), the pixel gets
    1 - D, D being the distance between plane 2's normalized histogram and
    the normal density fitted to the window's mean and deviation. Every other
    element, including the %(border)s-pixel border and windows in which plane 2
    is constant, is 1. The planes may also be given one by one:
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
        below 0 are normal. When M or N is at most %(twice_border)s no window fits and `S`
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
    scaled by 1/%(window_pixels)s; the mean and the sample deviation (over
    %(window_pixels_less_one)s) use the values themselves, fractions included;
    the density at grey level k is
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

HELP["stillcull"] = """\
Flag points whose window departs from its own normal fit.

    Judges each of n points by the %(side)s-by-%(side)s window of plane 2 centred on it.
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
        zero (%(radius)s.9 counts as %(radius)s). n = 0 gives an empty result.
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
        ``nargin``: neither %(image_count)s nor %(plane_count)s positional arguments, or a
        keyword it does not take; ``badChannelAxis``, ``badThreads``.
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
    whose value truncates to b, times 1/%(window_pixels)s; the mean and the sample
    deviation (divisor %(window_pixels_less_one)s) use the values themselves. The density at bin k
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

HELP["moodcull"] = """\
Flag points by how alike three planes look around them.

    Judges each of n points by the %(side)s-by-%(side)s window centred on it in each of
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
        zero (%(radius)s.9 counts as %(radius)s). n = 0 gives an empty result.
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
        ``nargin``: neither %(image_count)s nor %(plane_count)s positional arguments, or a
        keyword it does not take; ``badChannelAxis``, ``badThreads``.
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

HELP["ringsample"] = """\
Resample a contour to one point per whole degree of direction.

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

HELP["driftgauge"] = """\
Offset between two contours, compared direction by direction.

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

HELP["rimvane"] = """\
Sort edge-element vectors into 360 one-degree direction bins.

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
