"""planestat.dask's functions come from the core's call table: a new row of
family "map" or "classifier" gives a new Dask function, with its signature,
docstring, errors and stub, and no edit of the package; the shipped stub is
the rendering of the rows."""

import importlib
import inspect
import pathlib
import sys

import numpy as np
import pytest

da = pytest.importorskip("dask.array")

import planestat  # noqa: E402
import planestat.dask  # noqa: E402
from planestat import _planestat  # noqa: E402

from conftest import assert_same_bits  # noqa: E402

WEIGHTS = [0.3, 0.3, 0.4]
TWINS = {"anchortwin": "anchorfield", "moodtwin": "moodcull"}
ORIGINAL = planestat.dask  # the module every other test uses


def test_the_shipped_stub_is_the_rendering_of_the_rows():
    from planestat.dask import _stubs

    shipped = pathlib.Path(planestat.dask.__file__).with_name("__init__.pyi").read_text()
    assert shipped == _stubs.render()


@pytest.fixture
def twinned(monkeypatch):
    """planestat.dask imported afresh over a table with two more rows, copies
    of anchorfield's and moodcull's, whose compiled calls are the originals'.
    The original modules, table and attribute come back afterwards."""
    calls = dict(_planestat.calls)
    for twin, original in TWINS.items():
        calls[twin] = dict(calls[original])
        monkeypatch.setattr(_planestat, twin, getattr(_planestat, original), raising=False)
    monkeypatch.setattr(_planestat, "calls", calls)
    monkeypatch.setattr(planestat, "dask", ORIGINAL)
    originals = [k for k in sys.modules if k.split(".")[:2] == ["planestat", "dask"]]
    for key in originals:
        monkeypatch.delitem(sys.modules, key)
    yield importlib.import_module("planestat.dask")
    # Modules imported afresh that were not imported before go (monkeypatch
    # then puts the originals back).
    for key in [k for k in sys.modules if k.split(".")[:2] == ["planestat", "dask"]]:
        if key not in originals:
            del sys.modules[key]


def textured_image(rows, cols):
    rng = np.random.default_rng(5)
    ramp = np.add.outer(np.arange(rows), np.arange(cols))[:, :, None] * [1.0, 2.0, 3.0]
    return np.clip(ramp + rng.integers(0, 40, (rows, cols, 3)), 0, 255).astype(np.uint8)


def test_a_new_row_is_a_new_function_in_the_table_order(twinned):
    assert twinned is not ORIGINAL and not hasattr(ORIGINAL, "anchortwin")
    assert list(twinned.__all__[-3:]) == ["anchortwin", "moodtwin", "MIN_CHUNK"]
    assert dir(twinned) == sorted(twinned.__all__)
    for twin, original in TWINS.items():
        function = getattr(twinned, twin)
        assert function.__name__ == twin and function.__module__ == "planestat.dask"
        assert inspect.signature(function) == inspect.signature(getattr(twinned, original))
        doc = function.__doc__
        first = getattr(twinned, original).__doc__.split("\n")[0].replace(original, twin, 1)
        assert doc.split("\n")[0] == first
        for section in ("Parameters", "Returns", "Raises"):
            assert f"\n    {section}\n    {'-' * len(section)}\n" in doc, section
    assert "with a halo of 5 (the map's border)" in twinned.anchortwin.__doc__
    assert " ".join(twinned.moodtwin.__doc__.split()).count(
        "with a halo of 10 (the 21 x 21 window's radius)") == 1
    assert "out_dtype : {np.float64, np.float32, np.int8}" in twinned.anchortwin.__doc__
    assert "out_dtype" not in twinned.moodtwin.__doc__


def test_the_stub_of_a_new_row_differs_until_rendered(twinned):
    rendered = importlib.import_module("planestat.dask._stubs").render()
    for twin in TWINS:
        assert f"def {twin}(" in rendered
    assert rendered != pathlib.Path(twinned.__file__).with_name("__init__.pyi").read_text()


@pytest.mark.parametrize("form", ["dask image", "numpy image", "planes"])
def test_twins_give_the_bits_of_their_originals(twinned, form):
    image = textured_image(70, 60)
    points = np.array([[30, 20], [12.5, 40], [59, 1], [25, 55], [44, 33]], float)
    if form == "planes":
        args = [da.from_array(image[:, :, k], chunks=(24, 20)) for k in range(3)]
        options = {"min_chunk": 0}
    elif form == "dask image":
        args = [da.from_array(image, chunks=(24, 20, 3)).map_blocks(np.copy)]
        options = {"min_chunk": 0}
    else:
        args = [image]
        options = {"min_chunk": 0, "chunks": (24, 20)}
    calls = {"anchortwin": (args + [WEIGHTS, 0.6], dict(options, out_dtype=np.int8)),
             "moodtwin": ([points] + args + [WEIGHTS, 0.6], options)}
    for twin, original in TWINS.items():
        positional, keywords = calls[twin]
        twin_result = getattr(twinned, twin)(*positional, **keywords)
        original_result = getattr(twinned, original)(*positional, **keywords)
        assert twin_result.dtype == original_result.dtype
        assert len(twin_result.chunks[0]) > 1 or twin == "moodtwin"
        twin_values = twin_result.compute(scheduler="sync")
        original_values = original_result.compute(scheduler="sync")
        assert_same_bits(np.asarray(twin_values, float), np.asarray(original_values, float))
    whole = planestat.moodcull(points, image, WEIGHTS, 0.6)
    assert_same_bits(twinned.moodtwin(points, image, WEIGHTS, 0.6).compute(), whole)


def raised(call):
    with pytest.raises((TypeError, ValueError)) as info:
        call()
    return info.value


@pytest.mark.parametrize("bad", ["min_chunk", "count", "plane option", "chunks"])
def test_twins_refuse_bad_input_in_their_own_name(twinned, bad):
    image = textured_image(30, 30)
    points = np.array([[15, 15]], float)
    calls = {"anchortwin": [image, WEIGHTS, 0.6], "moodtwin": [points, image, WEIGHTS, 0.6]}
    for twin, original in TWINS.items():
        args = calls[twin]
        make = {"min_chunk": lambda f: f(*args, min_chunk=-1),
                "count": lambda f: f(*args[:-1]),
                "plane option": lambda f: f(*args[:-2], *[image[:, :, k] for k in range(3)],
                                            *args[-2:], channel_axis=0),
                "chunks": lambda f: f(*args, chunks=(0, 30))}[bad]
        mine = raised(lambda: make(getattr(twinned, twin)))
        theirs = raised(lambda: make(getattr(twinned, original)))
        assert mine.identifier.split(":") == ["planestat", twin, theirs.identifier.split(":")[2]]
        assert type(mine) is type(theirs)
        assert str(mine) == str(theirs).replace(original, twin)


def test_the_twins_leave_the_package_as_it_was():
    """After the tests above: the modules, the table and planestat.dask are the originals."""
    assert sys.modules["planestat.dask"] is ORIGINAL and planestat.dask is ORIGINAL
    assert "anchortwin" not in _planestat.calls and not hasattr(_planestat, "moodtwin")
    rows = [name for name, row in _planestat.calls.items() if row["family"] != "contour"]
    assert ORIGINAL.__all__ == rows + ["MIN_CHUNK"]
