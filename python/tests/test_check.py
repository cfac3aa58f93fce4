"""_planestat.check(name, *args, ...): the argument checks of a call without
the call. It raises exactly the error the call raises for bad arguments (type,
identifier, message, attributes), reads only the form of the planes (shape
and dtype, never a pixel), and can number the inputs as a front end's call
does. Input errors carry the input they name (`input`, `input_name`)."""

import dask.array as da
import numpy as np
import pytest

import planestat.dask as pdask
from planestat import _planestat

PLANE_ROWS = [name for name, row in _planestat.calls.items() if row["planes_read"]]
SHAPE = (48, 50)  # rows differ from columns: a transposed shape shows

GOOD = {"points": np.array([[24.0, 24.0], [5.0, 5.0]]), "weights": [1.0, 2.0, 3.0],
        "threshold": 0.5, "unread plane": None}


def plane(k=0):
    return np.full(SHAPE, 7 + k, np.uint8)


def image():
    return np.full(SHAPE + (3,), 7, np.uint8)


def plane_form(name, bad=None):
    """The plane form's good arguments; `bad`, {"kind", "nth" (0 if left
    out), "value"}, replaces the nth argument of that kind."""
    return _arguments(_planestat.calls[name]["kinds"], bad)


def image_form_kinds(name):
    kinds = _planestat.calls[name]["kinds"]
    first = next(k for k, kind in enumerate(kinds) if kind.endswith("plane"))
    last = max(k for k, kind in enumerate(kinds) if kind.endswith("plane"))
    return kinds[:first] + ("image",) + kinds[last + 1:]


def _arguments(kinds, bad):
    args, seen = [], {}
    for kind in kinds:
        nth = seen[kind] = seen.get(kind, -1) + 1
        if bad and bad["kind"] == kind and bad.get("nth", 0) == nth:
            args.append(bad["value"])
        elif kind == "plane":
            args.append(plane(nth))
        elif kind == "image":
            args.append(image())
        else:
            args.append(GOOD[kind])
    return args


def outcome(call):
    """What a call did: "ok", or its error as type, identifier, message,
    attributes and cause."""
    try:
        call()
    except (TypeError, ValueError) as error:
        cause = error.__cause__
        return (type(error), getattr(error, "identifier", None), str(error),
                {k: v for k, v in vars(error).items()},
                None if cause is None else (type(cause), str(cause)))
    return "ok"


def masked(array):
    return np.ma.masked_array(np.asarray(array, np.float64))


BAD_VALUES = {
    "plane": [("complex", np.zeros(SHAPE, complex)), ("3-D", np.zeros((1,) + SHAPE)),
              ("text", "plane"), ("None", None), ("masked", masked(plane())),
              ("ragged", [[1.0, 2.0], [3.0]]), ("object", np.zeros(SHAPE, object)),
              ("other shape", np.zeros((48, 49)))],
    "image": [("2 channels", np.zeros(SHAPE + (2,))), ("4-D", np.zeros((1,) + SHAPE + (3,))),
              ("complex", np.zeros(SHAPE + (3,), complex)), ("masked", masked(image())),
              ("text", "image"), ("ragged", [[[1.0]], [[2.0, 3.0]]]),
              ("1-D", np.zeros(5))],
    "weights": [("two", [1.0, 2.0]), ("four", [1.0, 2.0, 3.0, 4.0]), ("text", "w"),
                ("complex", np.ones(3, complex)), ("None", None),
                ("inexact", np.array([2**53 + 1, 1, 1], np.int64))],
    "threshold": [("text", "x"), ("None", None), ("two", np.array([1.0, 2.0])),
                  ("complex", np.complex128(1 + 2j)), ("list", [0.5])],
    "points": [("3 columns", np.zeros((3, 3))), ("text", "p"),
               ("complex", np.zeros((2, 2), complex)), ("bool", np.zeros((2, 2), bool)),
               ("masked", masked(np.zeros((2, 2))))],
}
BAD_KEYWORDS = [("channel_axis", 3), ("channel_axis", -4), ("channel_axis", "x"),
                ("channel_axis", True), ("channel_axis", None), ("channel_axis", 2**70),
                ("channel_axis", 0), ("threads", 0), ("threads", -1), ("threads", "2"),
                ("threads", 2.5), ("threads", True)]


def bad_calls():
    """(name, label, args, keywords) of calls the whole call refuses: one bad
    argument of each kind in each form of each row that reads planes, bad
    keywords, and the wrong count of arguments."""
    for name in PLANE_ROWS:
        plane_kinds = _planestat.calls[name]["kinds"]
        read = sum(kind == "plane" for kind in plane_kinds)
        for form, kinds in (("planes", plane_kinds), ("image", image_form_kinds(name))):
            for kind in sorted(set(kinds) - {"unread plane"}):
                for nth in range(kinds.count(kind)):
                    for label, value in BAD_VALUES[kind]:
                        if label == "other shape" and read == 1:
                            continue  # one plane read: any shape is its shape
                        args = _arguments(kinds, {"kind": kind, "nth": nth, "value": value})
                        yield name, f"{form}-{kind}{nth}-{label}", args, {}
            good = _arguments(kinds, None)
            for keyword, value in BAD_KEYWORDS:
                if keyword == "channel_axis" and form == "planes":
                    continue  # the planes one by one have no channel axis to check
                yield name, f"{form}-{keyword}={value!r}", good, {keyword: value}
            yield name, f"{form}-one short", good[:-1], {}
        yield name, "one too many", _arguments(plane_kinds, None) + [0.5], {}


BAD_CALLS = list(bad_calls())


@pytest.mark.parametrize("name, label, args, keywords", BAD_CALLS,
                         ids=[f"{c[0]}-{c[1]}" for c in BAD_CALLS])
def test_check_raises_the_calls_own_error(name, label, args, keywords):
    called = outcome(lambda: getattr(_planestat, name)(*args, **keywords))
    assert called != "ok", "every call of the table is refused"
    assert outcome(lambda: _planestat.check(name, *args, **keywords)) == called


@pytest.mark.parametrize("name", PLANE_ROWS)
def test_input_errors_name_their_input_in_fields(name):
    """Every error about an input carries the number and name its message
    starts with, so that a front end can name the input in its own terms."""
    named = 0
    for row, _, args, keywords in BAD_CALLS:
        if row != name:
            continue
        try:
            getattr(_planestat, name)(*args, **keywords)
        except (TypeError, ValueError) as error:
            if error.identifier.rsplit(":", 1)[1] in ("nargin", "badThreads", "badChannelAxis"):
                assert not hasattr(error, "input")
                continue
            assert str(error).startswith(f"input {error.input} ({error.input_name}) ")
            named += 1
    assert named > 20


def test_good_calls_pass_the_check_and_run():
    for name in PLANE_ROWS:
        for form in ("planes", "image"):
            kinds = _planestat.calls[name]["kinds"] if form == "planes" else \
                image_form_kinds(name)
            args = _arguments(kinds, None)
            assert _planestat.check(name, *args, threads=2) is None
            getattr(_planestat, name)(*args, threads=2)


class Unreadable:
    """An array that says its shape and dtype but refuses to be read."""

    def __init__(self, shape, dtype):
        self.shape, self.dtype = shape, np.dtype(dtype)

    def __array__(self, *args, **kwargs):
        raise ValueError("these pixels must not be read")


HUGE = (200_000, 300_000)  # 6e10 pixels a channel: a copy or a scan would not end soon


@pytest.mark.parametrize("name", PLANE_ROWS)
@pytest.mark.parametrize("pixels", [
    Unreadable(HUGE + (3,), np.uint8),
    Unreadable(HUGE + (3,), np.int64),
    np.broadcast_to(np.uint32(7), HUGE + (3,)),  # would be copied as float64
    np.broadcast_to(np.int64(2**53 + 1), HUGE + (3,)),  # a value no double holds
    da.zeros(HUGE + (3,), np.uint16, chunks=(1000, 1000, 3)).map_blocks(
        lambda block: 1 / 0, dtype=np.uint16),  # computing it fails
], ids=["unreadable uint8", "unreadable int64", "broadcast uint32", "broadcast inexact",
        "dask"])
def test_check_reads_the_form_of_the_pixels_never_the_pixels(name, pixels):
    kinds = image_form_kinds(name)
    args = [pixels if kind == "image" else GOOD[kind] for kind in kinds]
    assert _planestat.check(name, *args) is None
    # Its form is still checked: the same pixels in a refused form are refused.
    moved = np.moveaxis(np.empty(SHAPE + (3,)), 2, 0).shape
    args[kinds.index("image")] = Unreadable(moved, np.uint8)
    with pytest.raises(ValueError) as raised:
        _planestat.check(name, *args)
    assert raised.value.identifier == f"planestat:{name}:badShape"


def test_check_refuses_the_form_it_reads_as_the_call_refuses_the_array():
    """A form is checked as the array itself: its dtype, its dimensions, the
    planes' shapes."""
    cases = [(Unreadable(SHAPE + (3,), complex), np.zeros(SHAPE + (3,), complex)),
             (Unreadable(SHAPE, np.uint8), np.zeros(SHAPE, np.uint8)),
             (Unreadable((2,) + SHAPE + (3,), np.uint8), np.zeros((2,) + SHAPE + (3,), np.uint8))]
    for form, array in cases:
        expected = outcome(lambda: _planestat.anchorfield(array, GOOD["weights"], 0.5))
        assert expected != "ok"
        assert outcome(lambda: _planestat.check("anchorfield", form, GOOD["weights"], 0.5)) \
            == expected
    planes = [plane(), plane(), np.zeros((48, 49))]
    forms = [Unreadable(p.shape, p.dtype) for p in planes]
    expected = outcome(lambda: _planestat.vigorfield(*planes, GOOD["weights"], 0.5))
    assert expected[1] == "planestat:vigorfield:shapeMismatch"
    assert outcome(lambda: _planestat.check("vigorfield", *forms, GOOD["weights"], 0.5)) \
        == expected


@pytest.mark.parametrize("bad, identifier", [
    ({"kind": "plane", "value": np.zeros(SHAPE, complex)}, "notRealDouble"),
    ({"kind": "threshold", "value": "x"}, "notRealScalar"),
    ({"kind": "points", "value": np.zeros((3, 3))}, "badShape"),
])
def test_input_numbers_number_the_inputs_as_the_caller_does(bad, identifier):
    """stillcull's planes one by one, plane 2 alone as in a call that leaves
    out the planes it never reads: the check's messages number the inputs
    as the shorter call (points, plane2, threshold) does."""
    args = plane_form("stillcull", bad)
    with pytest.raises((TypeError, ValueError)) as numbered:
        _planestat.check("stillcull", *args, input_numbers=(1, 0, 0, 2, 3))
    shorter = [a for a, kind in zip(args, _planestat.calls["stillcull"]["kinds"])
               if kind != "unread plane"]
    with pytest.raises((TypeError, ValueError)) as whole:
        _planestat.stillcull(*shorter)
    assert numbered.value.identifier == whole.value.identifier == \
        f"planestat:stillcull:{identifier}"
    assert str(numbered.value) == str(whole.value)
    assert numbered.value.input == whole.value.input


@pytest.mark.parametrize("numbers", [(1, 2), (1, 0, 0, 2, -3), "12345", (1, 0, 0, 2, 3.0)])
def test_input_numbers_must_number_every_argument(numbers):
    with pytest.raises(ValueError, match="input_numbers"):
        _planestat.check("stillcull", *plane_form("stillcull"), input_numbers=numbers)


def test_check_of_an_unknown_function_or_keyword_is_refused():
    with pytest.raises(ValueError, match="no planestat function is named nothing"):
        _planestat.check("nothing", 1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'chunks'"):
        _planestat.check("anchorfield", image(), GOOD["weights"], 0.5, chunks=3)
    with pytest.raises(TypeError, match="unexpected keyword argument 'threads'"):
        _planestat.check("ringsample", np.zeros((3, 2)), threads=2)


@pytest.mark.parametrize("form, place, expected", [
    ("planes", (1, 20, 30), (2, "plane 1")),
    ("image", (1, 20, 30), (1, "image")),
])
def test_a_bad_pixel_names_its_input_in_fields(form, place, expected):
    planes = [plane().astype(np.float64) for _ in range(3)]
    planes[place[0]][place[1:]] = np.nan
    args = planes if form == "planes" else [np.stack(planes, axis=2)]
    with pytest.raises(ValueError) as raised:
        _planestat.vigorfield(*args, GOOD["weights"], 0.5)
    assert (raised.value.input, raised.value.input_name) == expected
    assert (raised.value.plane, raised.value.row, raised.value.column) == place


def test_core_messages_for_front_ends_are_the_calls():
    """The builders a front end re-renders an error with give the call's text."""
    with pytest.raises(TypeError) as raised:
        _planestat.vigorfield(plane(), masked(plane()), plane(), GOOD["weights"], 0.5)
    assert _planestat.masked_array_message("vigorfield", 2, "plane 1") == str(raised.value)
    inexact = plane().astype(np.int64)
    inexact[3, 4] = 2**53 + 1
    with pytest.raises(ValueError) as raised:
        _planestat.vigorfield(plane(), plane(), inexact, GOOD["weights"], 0.5)
    error = raised.value
    assert _planestat.inexact_value_message(error.input, error.input_name, error.value,
                                            error.index) == str(error)
    assert (error.input, error.index, error.value) == (3, (3, 4), 2**53 + 1)


# --- planestat.dask checks a call through check(), before building its graph -------------

def dask_calls(name):
    """The Dask call of row `name` in its image form (a Dask and a NumPy
    image) and its plane form, with good arguments."""
    kinds = image_form_kinds(name)
    row = _planestat.calls[name]
    for pixels in (da.from_array(image(), chunks=(16, 16, 3)), image()):
        yield [pixels if kind == "image" else GOOD[kind] for kind in kinds]
    planes = (da.from_array(plane(k), chunks=16) for k in range(3))
    yield [next(planes) if kind == "plane" else GOOD[kind] for kind in row["kinds"]
           if kind != "unread plane"]


DASK_ROWS = [name for name in PLANE_ROWS if hasattr(pdask, name)]


@pytest.mark.parametrize("name", DASK_ROWS)
def test_dask_builds_a_graph_without_running_the_whole_call(name, monkeypatch):
    """The whole call's checks come from check(), which reads no pixel and
    makes no output: the compiled function itself runs in the tasks only."""
    def not_before_compute(*args, **keywords):
        raise AssertionError(f"{name} ran while the graph was built")

    monkeypatch.setattr(_planestat, name, not_before_compute)
    for args in dask_calls(name):
        lazy = getattr(pdask, name)(*args, min_chunk=0)
        with pytest.raises(AssertionError, match="ran while the graph was built"):
            lazy.compute(scheduler="sync")
