"""Calls that the functions' Python signatures refuse raise the package's count
error (TypeError, identifier planestat:<function>:nargin), and help() shows the
window functions' two forms, the image form as the signature."""

import inspect
import pydoc

import numpy as np
import pytest

import planestat

P = np.full((30, 30), 100.0)
IMAGE = np.full((30, 30, 3), 100.0)
W = [1.0, 1.0, 1.0]
POINTS = [[15.0, 15.0]]

# Each function's valid call in its first form, and the forms its count error
# names (None: one form, refused in Python's own words).
CALLS = {
    "anchorfield": ((IMAGE, W, 0.5),
                    "3 positional arguments (image, weights, threshold) or 5 (plane0, plane1, "
                    "plane2, weights, threshold)"),
    "vigorfield": ((IMAGE, W, 0.5),
                   "3 positional arguments (image, weights, threshold) or 5 (plane0, plane1, "
                   "plane2, weights, threshold)"),
    "vigorsheet": ((IMAGE, W, 0.5),
                   "3 positional arguments (image, weights, threshold) or 5 (plane0, plane1, "
                   "plane2, weights, threshold)"),
    "stillcull": ((POINTS, P, 0.5),
                  "3 positional arguments (points, plane2, threshold) or 5 (points, plane0, "
                  "plane1, plane2, threshold)"),
    "moodcull": ((POINTS, IMAGE, W, 0.5),
                 "4 positional arguments (points, image, weights, threshold) or 6 (points, "
                 "plane0, plane1, plane2, weights, threshold)"),
    "ringsample": ((POINTS,), None),
    "driftgauge": ((POINTS, POINTS), None),
    "rimvane": ((POINTS, 0.5), None),
}


def refusal(name, *args, **keywords):
    with pytest.raises(TypeError) as raised:
        getattr(planestat, name)(*args, **keywords)
    assert raised.value.identifier == f"planestat:{name}:nargin", str(raised.value)
    return str(raised.value)


def pythons_words(name, *args, **keywords):
    """What Python itself says of the call, to the function under the check."""
    with pytest.raises(TypeError) as raised:
        inspect.unwrap(getattr(planestat, name))(*args, **keywords)
    return str(raised.value)


@pytest.mark.parametrize("name", list(CALLS))
def test_calls_the_signature_refuses_raise_the_count_error(name):
    valid, forms = CALLS[name]
    few, many = valid[:-1], valid + (0.5, 0.5, 0.5)
    if forms is None:
        for args in (few, many):
            assert refusal(name, *args) == pythons_words(name, *args)
    else:
        assert refusal(name, *few) == f"{name}() takes {forms} but {len(few)} were given"
        assert refusal(name, *many) == f"{name}() takes {forms} but {len(many)} were given"
        # Arguments given by name count; the image-form keywords do not.
        assert refusal(name, valid[0], channel_axis=-1) == (
            f"{name}() takes {forms} but 1 was given")
    assert refusal(name) == (pythons_words(name) if forms is None
                             else f"{name}() takes {forms} but 0 were given")
    assert refusal(name, *valid, colour_axis=0) == (
        f"{name}() got an unexpected keyword argument 'colour_axis'")
    names = list(inspect.signature(getattr(planestat, name)).parameters)
    assert refusal(name, *valid, **{names[0]: valid[0]}) == (
        f"{name}() got multiple values for argument '{names[0]}'")
    # The arguments of the first form may still be given by name.
    by_name = getattr(planestat, name)(**dict(zip(names, valid)))
    np.testing.assert_array_equal(by_name, getattr(planestat, name)(*valid))


# The window functions: the image form as the signature, both forms first in
# the docstring.
FORMS = {
    "anchorfield": ("(image, weights, threshold, *, channel_axis=-1, threads=None)",
                    "(plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, "
                    "threads=None)"),
    "vigorfield": ("(image, weights, threshold, *, channel_axis=-1, threads=None)",
                   "(plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, "
                   "threads=None)"),
    "vigorsheet": ("(image, weights, threshold, *, channel_axis=-1, threads=None)",
                   "(plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, "
                   "threads=None)"),
    "stillcull": ("(points, plane2, threshold, *, channel_axis=-1, threads=None)",
                  "(points, plane0, plane1, plane2, threshold, *, channel_axis=-1, "
                  "threads=None)"),
    "moodcull": ("(points, image, weights, threshold, *, channel_axis=-1, threads=None)",
                 "(points, plane0, plane1, plane2, weights, threshold, *, channel_axis=-1, "
                 "threads=None)"),
}


@pytest.mark.parametrize("name", list(FORMS))
def test_help_shows_the_image_form_and_both_forms(name):
    image_form, planes_form = FORMS[name]
    function = getattr(planestat, name)
    assert str(inspect.signature(function)) == image_form
    shown = pydoc.render_doc(function, renderer=pydoc.plaintext)
    lines = [line.strip() for line in shown.splitlines() if line.strip()]
    start = next(i for i, line in enumerate(lines) if line.startswith(name + "("))
    assert lines[start:start + 3] == [name + image_form, name + image_form,
                                      name + planes_form]
    assert "planes_form" not in shown
