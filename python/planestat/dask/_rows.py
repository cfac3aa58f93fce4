"""What each call's row of the core's table says about its Dask form, and
the whole call's errors put in the Dask caller's terms.

Every fact about a function here comes from its row (planestat._planestat.calls),
read when needed, so that a new row needs no edit in this package."""

import types

from .. import _planestat
from ._chunks import _with_axis


def _row(name):
    """The call's row of the core's table (read at each use: a table patched
    by a test is seen)."""
    return _planestat.calls[name]


def _check(name, *args, **keywords):
    """The whole call's checks of its arguments, without the call
    (_planestat.check). The checks are those of the compiled function that
    `name` stands for, looked up at each use as the tasks look it up: a row
    that a test adds, reusing another row's function, is checked as that
    function is."""
    function = getattr(_planestat, name)
    if isinstance(function, types.BuiltinFunctionType):
        name = function.__name__
    _planestat.check(name, *args, **keywords)


def _image_position(name):
    """Where the image (or the planes) stands among the inputs, from 0:
    after the points of a classifier."""
    return next(k for k, kind in enumerate(_row(name)["kinds"]) if kind.endswith("plane"))


def _image_number(name):
    """The image's input number in the Dask call's image form."""
    return _image_position(name) + 1


def _plane_inputs(name):
    """The whole call's input numbers (from 1) of the planes it reads."""
    return [k for k, kind in enumerate(_row(name)["kinds"], start=1) if kind == "plane"]


def _plane_form(name):
    """The Dask call's plane form, as parameter names: the whole call's,
    the planes it never reads left out."""
    row = _row(name)
    return tuple(p for p, kind in zip(row["parameters"], row["kinds"]) if kind != "unread plane")


def _image_form(name):
    """The Dask call's image form, as parameter names: the whole call's, its
    image named `image` (stillcull's whole call names it plane2)."""
    parameters = list(_row(name)["image_parameters"])
    parameters[_image_position(name)] = "image"
    return tuple(parameters)


def _takes_plane_alone(name):
    """Whether both forms take one count of arguments: the image's place
    then takes the one plane read, a 2-D array, as well."""
    return len(_plane_form(name)) == len(_image_form(name))


def _image_kinds(name):
    """The kind of each input of the image form ("image" for the image)."""
    kinds = _row(name)["kinds"]
    at = _image_position(name)
    last = max(k for k, kind in enumerate(kinds) if kind.endswith("plane"))
    return kinds[:at] + ("image",) + kinds[last + 1:]


def _by_kind(kinds, args):
    """The arguments by kind: points, planes (a list), image, weights and
    threshold, None for a kind the call does not take."""
    given = {"points": None, "image": None, "weights": None, "threshold": None, "plane": []}
    for kind, value in zip(kinds, args):
        if kind == "plane":
            given["plane"].append(value)
        else:
            given[kind] = value
    return given


def _plane_form_args(name, args):
    """The plane form's arguments by kind (_by_kind)."""
    return _by_kind([kind for kind in _row(name)["kinds"] if kind != "unread plane"], args)


def _image_form_args(name, args):
    """The image form's arguments by kind (_by_kind), with the arguments
    before and after the image as `before` and `after`."""
    given = _by_kind(_image_kinds(name), args)
    at = _image_position(name)
    given["before"], given["after"] = tuple(args[:at]), tuple(args[at + 1:])
    return given


def _plane_numbers_and_names(name):
    """The Dask plane form's input numbers and the names of the planes read."""
    renumber = _renumbering(name)
    inputs = _plane_inputs(name)
    return [renumber[k] for k in inputs], [_row(name)["inputs"][k - 1] for k in inputs]


def _planes_named(name):
    """The planes read in the plane form, as the scaled-value warning names
    them: "input 2 (plane 2)", "inputs 1 to 3"."""
    numbers, names = _plane_numbers_and_names(name)
    if len(numbers) == 1:
        return f"input {numbers[0]} ({names[0]})"
    return f"inputs {numbers[0]} to {numbers[-1]}"


def _planes_where(name):
    """`where` (_whole_bad_pixel) of the plane form: plane p is the Dask
    call's input first + p (plane 2 alone is stillcull's input 2)."""
    return _renumbering(name)[_plane_inputs(name)[0]] - _planes_read(name)[0], None




def _whole_bad_pixel(error, row, col, where):
    """The bad-pixel error of the whole call, for a pixel at (row, col) in
    the whole image. `where` is (first_plane_input, channel_axis): planes
    numbered from that input (channel_axis None), or the channels of the
    image at that input."""
    first_input, channel_axis = where
    whole = ValueError(_planestat.bad_pixel_message(error.plane, first_input, row, col,
                                                    error.value, channel_axis=channel_axis))
    whole.identifier = error.identifier
    whole.plane, whole.row, whole.column, whole.value = error.plane, row, col, error.value
    name = error.identifier.split(":")[1]
    whole.input, whole.input_name = _caller_input(name, where, error.plane)
    return whole


def _is_bad_pixel(error):
    return getattr(error, "identifier", "").endswith(":badPixel")


# The errors a region's whole call raises for a plane as it reads it, before
# any window: a masked plane, a value no double holds.
_PLANE_READ_ERRORS = (":maskedArray", ":inexactValue")


def _is_plane_read_error(error):
    return getattr(error, "identifier", "").endswith(_PLANE_READ_ERRORS)


def _caller_input(name, where, plane):
    """The caller's input that holds plane `plane` (0 to 2), as (number,
    name), for `where` as _whole_bad_pixel reads it: the plane itself, or the
    image that holds it (named as the whole call's image form names it)."""
    first_input, channel_axis = where
    if channel_axis is None:
        return first_input + plane, f"plane {plane}"
    return first_input, _row(name)["image_inputs"][first_input - 1]


def _in_callers_terms(error, origin, where):
    """A plane-read error of a region's whole call (maskedArray,
    inexactValue), as the whole call on the caller's arguments raises it:
    the input named as the caller gave it (`where`, as for
    _whole_bad_pixel), a value's index in the caller's array (the region
    starting at `origin`, (row, col), in the whole image). The region's call
    took the planes one by one, numbered as its plane form numbers them; its
    error says which input (`input`), and the message is made again from the
    error's fields by the core's own words."""
    name = error.identifier.split(":")[1]
    kinds = _row(name)["kinds"]
    plane_zero = 1 + next(k for k, kind in enumerate(kinds) if kind.endswith("plane"))
    plane = error.input - plane_zero
    if not 0 <= plane < 3:
        return error
    number, input_name = _caller_input(name, where, plane)
    attributes = dict(error.__dict__, input=number, input_name=input_name)
    if error.identifier.endswith(":maskedArray"):
        text = _planestat.masked_array_message(name, number, input_name)
    else:
        index = error.index
        if len(index) == 2:
            row, col = index[0] + origin[0], index[1] + origin[1]
            index = (row, col) if where[1] is None else _with_axis(where[1], plane, (row, col))
            attributes["index"] = index = tuple(int(i) for i in index)
        text = _planestat.inexact_value_message(number, input_name, error.value, index)
    whole = type(error)(text)
    whole.__dict__.update(attributes)
    return whole


def _plane_read_order(error):
    """Where the whole call reads a plane-read error's value (inputs in
    order, each array in NumPy's order): the earliest of several is its."""
    return (error.input, tuple(getattr(error, "index", ())))


def _planes_read(name):
    return _row(name)["planes_read"]


def _whole_args(name, points, planes, weights, threshold):
    """The whole call's arguments, in its form with the planes one by one:
    `planes` are the planes it reads, in order; those it never reads are None."""
    planes = iter(planes)
    given = {"points": points, "weights": weights, "threshold": threshold}
    return tuple(next(planes) if kind == "plane" else None if kind == "unread plane"
                 else given[kind] for kind in _row(name)["kinds"])


def _input_numbers(name):
    """The Dask plane form's number of each input of the whole call's plane
    form (0 for a plane never read), for _planestat.check's input_numbers."""
    renumber = _renumbering(name)
    return tuple(renumber.get(k, 0) for k in range(1, len(_row(name)["kinds"]) + 1))


def _renumbering(name):
    """How the Dask call's plane form numbers the whole call's inputs (the
    planes one by one): its read planes in their place, the unread ones left
    out."""
    numbers, number = {}, 0
    for whole, kind in enumerate(_row(name)["kinds"], start=1):
        if kind == "unread plane":
            continue
        number += 1
        numbers[whole] = number
    return numbers
