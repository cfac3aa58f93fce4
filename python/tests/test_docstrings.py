"""The examples in the functions' docstrings run and print what they show."""

import doctest

import pytest

import planestat

FUNCTIONS = ["anchorfield", "vigorfield", "vigorsheet", "stillcull", "moodcull", "ringsample",
             "driftgauge", "rimvane"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_docstring_examples_run(name):
    function = getattr(planestat, name)
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    tests = finder.find(function, name, globs={})
    assert sum(len(test.examples) for test in tests) >= 1, f"{name} shows no example"
    for test in tests:
        runner.run(test)
    results = runner.summarize(verbose=False)
    assert results.failed == 0


@pytest.mark.parametrize("name", FUNCTIONS)
def test_docstrings_have_the_numpydoc_sections(name):
    doc = getattr(planestat, name).__doc__
    for section in ("Parameters", "Returns", "Raises", "Examples"):
        assert f"\n    {section}\n    {'-' * len(section)}\n" in doc, section
