"""The package's functions, their docstrings and its stubs come from the rows
of the core's table: a new row needs no edit in the package."""

import copy
import inspect
import pathlib

import numpy as np
import pytest

import planestat
from planestat import _planestat, _stubs

PACKAGE = pathlib.Path(planestat.__file__).parent
SOURCE = pathlib.Path(__file__).resolve().parents[1] / "planestat"


def with_twins(monkeypatch):
    """The table with two more rows, an anchorfield and a moodcull of other
    names, each run by its original's compiled function."""
    calls = {}
    for name, row in _planestat.calls.items():
        calls[name] = row
        twin = {"anchorfield": "anchortwin", "moodcull": "moodtwin"}.get(name)
        if twin:
            calls[twin] = copy.deepcopy(row)
            monkeypatch.setattr(_planestat, twin, getattr(_planestat, name), raising=False)
            monkeypatch.setattr(planestat, twin, None, raising=False)  # removed afterwards
    monkeypatch.setattr(_planestat, "calls", calls)
    monkeypatch.setattr(planestat, "__all__", list(planestat.__all__))
    planestat.__all__ += planestat._define_functions()
    return calls


@pytest.mark.parametrize("file_name", sorted(_stubs.RENDERINGS))
def test_the_shipped_stubs_are_the_renderings_of_the_table(file_name):
    rendered = _stubs.RENDERINGS[file_name]()
    for directory in {PACKAGE, SOURCE} & {p for p in (PACKAGE, SOURCE) if p.is_dir()}:
        assert (directory / file_name).read_text() == rendered, (
            f"{directory / file_name} is not the table's rendering: run "
            f"python -m planestat._stubs {directory}")


def test_every_row_is_a_public_function_with_the_rows_parameters():
    for name, row in _planestat.calls.items():
        function = getattr(planestat, name)
        assert name in planestat.__all__
        parameters = list(inspect.signature(function).parameters)
        expected = row["image_parameters"] or row["parameters"]
        assert parameters[:len(expected)] == list(expected)
        assert function.__module__ == "planestat" and function.__name__ == name


def test_a_new_row_is_a_function_with_its_help_stub_and_the_originals_bits(monkeypatch):
    calls = with_twins(monkeypatch)
    rng = np.random.default_rng(5)
    image = rng.integers(0, 256, (24, 30, 3)).astype(np.uint8)
    points = [[12, 11], [15, 12], [3, 3]]
    cases = [("anchortwin", "anchorfield", (image, [0.2, 0.3, 0.5], 0.6)),
             ("moodtwin", "moodcull", (points, image, [0.2, 0.3, 0.5], 0.6))]
    for twin, original, args in cases:
        function = getattr(planestat, twin)
        assert twin in planestat.__all__
        assert str(inspect.signature(function)) == str(
            inspect.signature(getattr(planestat, original)))
        np.testing.assert_array_equal(function(*args), getattr(planestat, original)(*args))
        with pytest.raises(TypeError) as refused:
            function(*args, workers=2)
        assert refused.value.identifier == f"planestat:{twin}:nargin"
        assert f"def {twin}(" in _stubs.render_package(calls)
        side = 2 * calls[twin]["radius"] + 1
        assert f"{side}-by-{side}" in function.__doc__
        assert function.__doc__.startswith(f"{twin}({', '.join(calls[twin]['image_parameters'])}")


def test_the_numbers_of_a_docstring_are_its_rows(monkeypatch):
    """A row's window drives its help: a wider anchorfield says so."""
    row = copy.deepcopy(_planestat.calls["anchorfield"])
    row["radius"], row["border"] = 7, 7
    doc = planestat._docstring("anchorfield", row)
    assert "15-by-15 window" in doc and "at least\n    7 rows and 7 columns" in doc
    assert "11-by-11" not in doc and "(over 224)" in doc
