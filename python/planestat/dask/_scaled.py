"""Values that look scaled to 0..1: the whole call's warning, once per Dask call."""

import collections
import re
import sys
import threading
import uuid
import warnings

import numpy as np

from .. import _planestat
from . import _rows, _sources

# The modules of this package: their whole calls are the tasks' (whose warning
# is ignored), and a warning raised here is put at the first caller outside them.
_PACKAGE_MODULES = re.escape(__name__.rpartition(".")[0]) + r"(\.\w+)?\Z"

# The whole call warns (ValuesScaledWarning) once when every pixel it reads lies
# within [0, 1] and some are fractions. A chunk's call sees only its own region,
# so the tasks' calls never warn (_QuietScaled); instead the rule is the whole
# call's, applied once per call:
# - an image whose source is a NumPy array held in memory (_Image.source) is
#   scanned when the graph is built, over every pixel the whole call reads,
#   and the call warns then, once;
# - any other image (zarr, a computed Dask array) and the three-plane form
#   would need a full pass over a lazy image before computing; there each
#   process warns once per call instead, from the first task whose own pixels
#   read look scaled by the same rule (on a cluster, in the worker's log).

_quiet_lock = threading.Lock()
_quiet_tasks = 0
_quiet_filter = None
_warned_calls = collections.OrderedDict()  # calls that warned in this process (the last 1024)


class _QuietScaled:
    """While any task's call runs, its ValuesScaledWarning is ignored: one
    filter for this package's calls, added by the first task and removed by
    the last (warnings.catch_warnings is not safe across threads)."""

    def __enter__(self):
        global _quiet_tasks, _quiet_filter
        with _quiet_lock:
            if _quiet_tasks == 0:
                warnings.filterwarnings("ignore", category=_planestat.ValuesScaledWarning,
                                        module=_PACKAGE_MODULES)
                _quiet_filter = warnings.filters[0]
            _quiet_tasks += 1

    def __exit__(self, *exc):
        global _quiet_tasks, _quiet_filter
        with _quiet_lock:
            _quiet_tasks -= 1
            if _quiet_tasks == 0:
                try:
                    warnings.filters.remove(_quiet_filter)
                except ValueError:  # the caller's catch_warnings restored the list already
                    pass
                mutated = getattr(warnings, "_filters_mutated", None)
                if mutated is not None:  # drop the registries' memory of the filter
                    mutated()
                _quiet_filter = None


def _scaled_message(name, which):
    """The whole call's warning text; `which` names the planes read."""
    return f"{name}: " + _planestat.values_scaled_message(which)


def _could_look_scaled(planes):
    """False for uint8 planes (grey levels by their class) and for integer
    and bool planes (they hold no fractions)."""
    dtypes = [np.dtype(p.dtype) for p in planes]
    return not any(d == np.uint8 for d in dtypes) and any(d.kind == "f" for d in dtypes)


def _look_scaled(planes, select):
    """The whole call's rule on the pixels `select` (an index or a mask) of
    the planes: every one within [0, 1], some fractions; never for uint8
    planes (grey levels by their class), nor when no pixel is read."""
    if not _could_look_scaled(planes):
        return False
    fraction = False
    for plane in planes:
        pixels = np.asarray(plane)[select]
        if pixels.size == 0:
            return False
        if not bool(np.all((pixels >= 0) & (pixels <= 1))):
            return False
        fraction = fraction or bool(np.any((pixels != 0) & (pixels != 1)))
    return fraction


def _map_read_area(name, rows, cols):
    """The pixels a rows x cols map reads (None when no window is evaluated)."""
    border, radius = _rows._row(name)["border"], _rows._row(name)["radius"]
    if rows <= 2 * border or cols <= 2 * border:
        return None
    first = border - radius
    return (slice(first, rows - first), slice(first, cols - first))


def _windows_mask(x, y, radius, rows, cols):
    """The pixels the windows centred on (x, y) read (all fit the image):
    +1 at each window's top-left and bottom-right outer corners, -1 at the
    other two, summed over rows and columns."""
    size = (rows + 1) * (cols + 1)

    def corners(dy, dx):
        return (y.astype(np.int64) + dy) * (cols + 1) + (x + dx)

    low, high = -radius, radius + 1
    added = np.bincount(np.concatenate((corners(low, low), corners(high, high))),
                        minlength=size)
    removed = np.bincount(np.concatenate((corners(low, high), corners(high, low))),
                          minlength=size)
    corners_sum = (added - removed).reshape(rows + 1, cols + 1)
    return corners_sum.cumsum(axis=0).cumsum(axis=1)[:rows, :cols] > 0


def _windows_read(planes, x, y, radius):
    """The pixels of `planes` that the windows centred on (x, y) read, for
    _warn_scaled_once: None, without building the mask, when a centre pixel
    (read by its own window) already lies outside [0, 1]."""
    for plane in planes:
        centres = np.asarray(plane)[y, x]
        if not bool(np.all((centres >= 0) & (centres <= 1))):
            return None
    return _windows_mask(x, y, radius, *planes[0].shape)


def _warn_scaled_now(message):
    """Warns at the first caller outside this package, as the whole call warns
    at its caller."""
    level, frame = 1, sys._getframe(0)
    while frame is not None and re.match(_PACKAGE_MODULES, frame.f_globals.get("__name__", "")):
        level, frame = level + 1, frame.f_back
    warnings.warn(message, _planestat.ValuesScaledWarning, stacklevel=level)


def _warn_scaled_once(scaled, planes, select):
    """In a task: warn once per call and process (`scaled` is the call's
    (token, message), or None when the graph's builder decided) if the
    pixels this task read look scaled. `select` may be a function that gives
    them, called only when the planes' class could look scaled."""
    if scaled is None or select is None or not _could_look_scaled(planes):
        return
    if callable(select):
        select = select()
        if select is None:
            return
    token, message = scaled
    with _quiet_lock:
        if token in _warned_calls:
            return
    if not _look_scaled(planes, select):
        return
    with _quiet_lock:
        if token in _warned_calls:
            return
        _warned_calls[token] = True
        while len(_warned_calls) > 1024:
            _warned_calls.popitem(last=False)
    # Named as the package's, so that the tasks' filter leaves it alone.
    warnings.warn_explicit(message, _planestat.ValuesScaledWarning, __file__, 0,
                           module="planestat")


def _per_task_scaled(name, which):
    return (uuid.uuid4().hex, _scaled_message(name, which))


def _scaled_at_build(image, which, name, channels, select):
    """For an image held in memory: warn now if the pixels the whole call
    reads (`select()`, of `channels`) look scaled, and the tasks need not
    look (None). Otherwise the tasks' (token, message)."""
    if not isinstance(image.source, np.ndarray):
        return _per_task_scaled(name, which)
    planes = _sources._planes_of(np.asarray(image.source), image.axis, channels)
    if not _could_look_scaled(planes):
        return None
    area = select()
    if area is not None and _look_scaled(planes, area):
        _warn_scaled_now(_scaled_message(name, which))
    return None
