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

from . import _docs, _help, _planestat
from ._planestat import ValuesScaledWarning
from ._config import config, show_config

# The functions of the core's table are added below, one for each row.
__all__ = ["ValuesScaledWarning"]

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


# --- The functions, one for each row of the core's table ---------------------------


def _source(name, row):
    """The text of a row's function: its parameters as Python spells them
    (planestat._planestat.calls), handed on to the compiled function. A row
    that reads planes takes the image form, the planes one by one after it
    (``*planes_form``), and channel_axis and threads by keyword."""
    if row["image_parameters"] is None:
        parameters = ", ".join(row["parameters"])
        return f"def {name}({parameters}):\n    return _compiled({parameters})\n"
    parameters = ", ".join(row["image_parameters"])
    return (f"def {name}({parameters}, *planes_form, channel_axis=-1, threads=None):\n"
            f"    return _compiled({parameters}, *planes_form, channel_axis=channel_axis,\n"
            f"                     threads=threads)\n")


def _forms(name, row):
    """The signature lines a function of two forms shows first in help()."""
    keywords = "*, channel_axis=-1, threads=None"
    return "\n    ".join(f"{name}({', '.join(parameters)}, {keywords})"
                         for parameters in (row["image_parameters"], row["parameters"]))


def _row_numbers(name, row):
    """The numbers and words a docstring takes from its row."""
    side = 2 * row["radius"] + 1
    image_count = len(row["image_parameters"] or ())
    return {"name": name, "radius": str(row["radius"]), "side": str(side), "size": str(side),
            "border": str(row["border"]), "twice_border": str(2 * row["border"]),
            "unread_rim": str(row["border"] - row["radius"]),
            "window_pixels": str(side * side), "window_pixels_less_one": str(side * side - 1),
            "image_count": str(image_count), "plane_count": str(len(row["parameters"])),
            "planes": "plane" if len(row["planes_read"]) == 1 else "planes"}


def _plain_help(name, row):
    """The docstring of a row without prose in planestat._help: what it takes
    and what it returns, from the row."""
    inputs = ", ".join(row["inputs"])
    shape = ", ".join(str(extent) for extent in row["output_shape"])
    window = (f" It judges {2 * row['radius'] + 1}-by-{2 * row['radius'] + 1} windows of "
              f"planes {', '.join(map(str, row['planes_read']))}." if row["radius"] else "")
    return (f"planestat's {row['family']} {name}: it takes {inputs} and returns an array of "
            f"float64, shape ({shape}).{window} See its Octave help, ``help {name}``.")


def _docstring(name, row):
    text = _help.HELP.get(name)
    if text is None:
        text = _plain_help(name, row)
    if row["image_parameters"] is not None:
        text = _forms(name, row) + "\n\n    " + text
    return _docs.render(text, _row_numbers(name, row))


def _function(name, row):
    """The public function of one row, as if written in this module: a real
    signature (so Python's own words refuse a bad call), the compiled
    function's result, its docstring."""
    namespace = {"_compiled": getattr(_planestat, name)}
    exec(_source(name, row), namespace)  # the text is made from the row's keywords alone
    function = namespace[name]
    function.__module__ = __name__
    function.__qualname__ = name
    function.__doc__ = _docstring(name, row)
    return _checked_arguments(function)


def _define_functions():
    for name, row in _planestat.calls.items():
        globals()[name] = _function(name, row)
    return list(_planestat.calls)


__all__ += _define_functions() + ["default_thread_count"]


def default_thread_count():
    """Threads each call uses by default.

    Returns
    -------
    int
        PLANESTAT_THREADS when it is a positive integer, else every core the
        process may run on.
    """
    return _planestat.default_thread_count()
