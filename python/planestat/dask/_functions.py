"""The public Dask functions, one made from each row of the core's table of
family "map" or "classifier".

A row says everything a function needs: its forms (the image form, and the
plane form with the planes it reads), whether its values have smaller stored
forms (out_dtype), and the border or radius of its windows. Each function is
real Python (compiled from source written here from the row, as dataclasses
writes its methods), so that help() and inspect.signature show its
parameters and a call its signature refuses raises Python's own words.
"""

import numpy as np

from .. import _docs, _planestat
from . import _classifiers, _maps, _prose, _rows
from ._checks import _dimensions, _refused_calls_named, _type_error
from ._chunks import MIN_CHUNK

# What each family does with each form's arguments.
_FAMILIES = {
    "map": (_maps.map_image, _maps.map_planes),
    "classifier": (_classifiers.classify_image, _classifiers.classify_planes),
}


def dask_rows():
    """The names of the rows a Dask function is made from, in the table's order."""
    return [name for name, row in _planestat.calls.items() if row["family"] in _FAMILIES]


def has_out_dtype(name):
    """Whether the values have smaller stored forms than float64 (on half steps)."""
    return len(_rows._row(name)["output_dtypes"]) > 1


def keywords(name, image_form=True):
    """The keyword-only parameters with their defaults, as the source shows them."""
    shown = [("out_dtype", "np.float64")] if has_out_dtype(name) else []
    shown += [("threads", "1"), ("min_chunk", str(MIN_CHUNK))]
    if image_form:
        shown += [("channel_axis", "-1"), ("chunks", "None")]
    return shown


def one_form(name):
    """Whether the function takes one count of positional arguments (its
    image's place takes the one plane it reads as well): then its signature
    names them; otherwise it takes *args, image form or plane form."""
    return _rows._takes_plane_alone(name)


def _count_error(name, given):
    """A count of positional arguments that neither form takes, in the
    whole call's words."""
    image, planes = _rows._image_form(name), _rows._plane_form(name)
    error = TypeError(f"{name}() takes {len(image)} positional arguments ({', '.join(image)}) "
                      f"or {len(planes)} ({', '.join(planes)}) but {given} "
                      f"{'was' if given == 1 else 'were'} given")
    error.identifier = f"planestat:{name}:nargin"
    return error


def _image_form_option(name, plane_alone):
    if plane_alone:
        return _type_error(name, "imageFormOption",
                           f"{name}: channel_axis and chunks belong to an image of three "
                           f"channels, not a plane")
    return _type_error(name, "imageFormOption",
                       f"{name}: channel_axis and chunks belong to the image form "
                       f"{name}({', '.join(_rows._image_form(name))})")


def _run(name, args, channel_axis, chunks, **options):
    """The call on the form its arguments make: the image form (with the
    image-only options), or the plane form."""
    on_image, on_planes = _FAMILIES[_rows._row(name)["family"]]
    image_count = len(_rows._image_form(name))
    plane_count = len(_rows._plane_form(name))
    plane_alone = image_count == plane_count
    at = _rows._image_position(name)
    if len(args) == image_count and not (plane_alone and _dimensions(args[at]) == 2):
        return on_image(name, args, channel_axis=channel_axis, chunks=chunks, **options)
    if len(args) == plane_count:
        if channel_axis is not None or chunks is not None:
            raise _image_form_option(name, plane_alone)
        return on_planes(name, args, **options)
    raise _count_error(name, len(args))


def _source(name):
    """The function's source: its signature, and a call of _run."""
    shown = keywords(name)
    defaults = {"channel_axis": "None"}  # -1 shown in the docstring; None tells "not given"
    options = ", ".join(f"{k}={defaults.get(k, v)}" for k, v in shown)
    passed = ", ".join(f"{k}={k}" for k, _ in shown)
    if one_form(name):
        positional = ", ".join(_rows._image_form(name))
        return (f"def {name}({positional}, *, {options}):\n"
                f"    return _run({name!r}, ({positional},), {passed})\n")
    return (f"def {name}(*args, {options}):\n"
            f"    return _run({name!r}, args, {passed})\n")


def make(name, module_name):
    """The public function of row `name`, as a function of `module_name`."""
    namespace = {"__name__": module_name, "_run": _run, "np": np}
    exec(compile(_source(name), f"<planestat.dask {name}>", "exec"), namespace)
    function = namespace[name]
    function.__doc__ = docstring(name)
    return _refused_calls_named(function)


# --- Docstrings ------------------------------------------------------------------------


def _signature_line(name):
    """The image form as the docstring's first line shows it."""
    image_keywords = keywords(name)
    order = ["channel_axis", "chunks", "out_dtype", "threads", "min_chunk"]
    shown = sorted(image_keywords, key=lambda kv: order.index(kv[0]))
    return (f"{name}({', '.join(_rows._image_form(name))}, *, "
            + ", ".join(f"{k}={v}" for k, v in shown) + ")")


def _numbers(name):
    row = _rows._row(name)
    return {"name": name, "border": str(row["border"]), "radius": str(row["radius"]),
            "side": str(2 * row["radius"] + 1)}


def _others(name):
    """The other Dask functions of the same family, for See Also."""
    family = _rows._row(name)["family"]
    return ", ".join(other for other in dask_rows()
                     if other != name and _rows._row(other)["family"] == family)


def docstring(name):
    """The function's docstring: the image form's signature, a title, then
    its prose (_prose) or a plain text made from the row; shared pieces and
    the row's numbers filled in."""
    body = _prose.PROSE.get(name) or _plain_prose(name)
    lines = [_signature_line(name), "",
             f"planestat.{name} over a large image, chunk by chunk, lazily.", ""]
    lines += body.rstrip("\n").split("\n")
    doc = "\n".join(lines[:1] + [("    " + line) if line else line for line in lines[1:]])
    values = dict(_numbers(name), others=_others(name),
                  meaning=_prose.MEANINGS.get(name, "result means"))
    return _docs.render(doc + "\n    ", values)


_KIND_TEXT = {
    "points": "points : array_like or dask.array.Array, shape (n, 2)\n"
              "    Rows [x, y]: zero-based column x and row y.",
    "weights": "%(weights)s",
    "threshold": "threshold : float\n    The threshold of the whole call.",
}


def _plain_prose(name):
    """A plain docstring body for a row without prose: what it takes and
    what it returns, from the row."""
    row = _rows._row(name)
    plane_form = ", ".join(_rows._plane_form(name))
    parameters = []
    for kind in _rows._image_kinds(name):
        if kind == "image":
            parameters.append("image : dask.array.Array, zarr array or ndarray, shape (M, N, 3)\n"
                              "    The planes as the channels of one image ((3, M, N) with\n"
                              "    ``channel_axis=0``).")
        else:
            parameters.append(_KIND_TEXT[kind])
    if has_out_dtype(name):
        parameters.append("out_dtype : {" + ", ".join(f"np.{d}" for d in row["output_dtypes"])
                          + "}, optional\n    The stored form of the values.")
    if row["family"] == "map":
        returns = ("dask.array.Array, shape (M, N)\n"
                   "    The lazy map, each element bit-identical to the whole call's; each\n"
                   "    chunk is mapped with a halo of %(border)s (the map's border).")
    else:
        returns = ("dask.array.Array of float64, shape (n,)\n"
                   "    The lazy flags, bit-identical to the whole call's; each chunk\n"
                   "    that holds points is judged with a halo of %(radius)s (the\n"
                   "    %(side)s x %(side)s window's radius).")
    return "\n".join([
        f"The planes may also be given one by one: ``{name}({plane_form})``.",
        "",
        "Parameters",
        "----------",
        *parameters,
        "%(dask_task_options)s",
        "",
        "Returns",
        "-------",
        returns,
        "",
        "Raises",
        "------",
        "TypeError, ValueError",
        f"    As the whole call ``planestat.{name}`` (identifiers",
        f"    ``planestat:{name}:<reason>``).",
        "",
        "See Also",
        "--------",
        f"planestat.{name} : the whole call.",
    ]) + "\n"
