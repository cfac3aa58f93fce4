"""The examples in the functions' docstrings run and print what they show."""

import doctest
import importlib

import pytest

import planestat

FUNCTIONS = ["anchorfield", "vigorfield", "vigorsheet", "stillcull", "moodcull", "ringsample",
             "driftgauge", "rimvane"]
DASK_FUNCTIONS = ["anchorfield", "vigorfield", "vigorsheet", "stillcull", "moodcull"]
# The image form that each planestat.dask docstring shows first, as its signature.
DASK_SIGNATURES = {
    "anchorfield": "anchorfield(image, weights, threshold, *, channel_axis=-1, chunks=None,",
    "vigorfield": "vigorfield(image, weights, threshold, *, channel_axis=-1, chunks=None,",
    "vigorsheet": "vigorsheet(image, weights, threshold, *, channel_axis=-1, chunks=None,",
    "stillcull": "stillcull(points, image, threshold, *, channel_axis=-1, chunks=None,",
    "moodcull": "moodcull(points, image, weights, threshold, *, channel_axis=-1, chunks=None,",
}


def dask_module():
    pytest.importorskip("dask.array")
    return importlib.import_module("planestat.dask")


def assert_examples_run(function, name):
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    tests = finder.find(function, name, globs={})
    assert sum(len(test.examples) for test in tests) >= 1, f"{name} shows no example"
    for test in tests:
        runner.run(test)
    results = runner.summarize(verbose=False)
    assert results.failed == 0


def assert_numpydoc_sections(doc, sections=("Parameters", "Returns", "Raises", "Examples")):
    for section in sections:
        assert f"\n    {section}\n    {'-' * len(section)}\n" in doc, section


@pytest.mark.parametrize("name", FUNCTIONS)
def test_docstring_examples_run(name):
    assert_examples_run(getattr(planestat, name), name)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_docstrings_have_the_numpydoc_sections(name):
    assert_numpydoc_sections(getattr(planestat, name).__doc__)


@pytest.mark.parametrize("name", DASK_FUNCTIONS)
def test_dask_docstring_examples_run(name):
    assert_examples_run(getattr(dask_module(), name), f"planestat.dask.{name}")


@pytest.mark.parametrize("name", DASK_FUNCTIONS)
def test_dask_docstrings_show_the_image_form_and_the_numpydoc_sections(name):
    doc = getattr(dask_module(), name).__doc__
    assert doc.startswith(DASK_SIGNATURES[name]), doc.splitlines()[0]
    assert_numpydoc_sections(doc)
