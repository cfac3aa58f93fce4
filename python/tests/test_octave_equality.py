"""Every function against the Octave functions on the same inputs: the same
bits, and for bad pixels the same message (without Octave's "name: " prefix),
the pixel named by its zero-based NumPy index instead of Octave's 1-based row
and column."""

import re

import numpy as np
import pytest

import planestat
from conftest import assert_same_bits, run_octave, textured_planes

MAPS = ("anchorfield", "vigorfield", "vigorsheet")


def octave_call(name, args):
    """The Octave call form of a Python call: sizes and counts made explicit."""
    if name in MAPS:
        p0, p1, p2, w, t = args
        rows, cols = np.shape(p2)
        return [p0, p1, p2, rows, cols, w, t]
    if name == "stillcull":
        points, _, _, p2, t = args
        rows, cols = np.shape(p2)
        return [points, len(points), "[]", "[]", p2, rows, cols, t]
    if name == "moodcull":
        points, p0, p1, p2, w, t = args
        rows, cols = np.shape(p2)
        return [points, len(points), p0, p1, p2, rows, cols, w, t]
    if name == "ringsample":
        return [args[0], len(args[0])]
    if name == "driftgauge":
        return [args[0], len(args[0]), args[1], len(args[1])]
    if name == "rimvane":
        return [args[0], len(args[0]), args[1]]
    raise ValueError(name)


def random_points(rng, count, rows, cols, margin=25):
    x = rng.uniform(-margin, cols + margin, count)
    y = rng.uniform(-margin, rows + margin, count)
    points = np.column_stack([x, y])
    points[::17] = [np.nan, 3.0]  # never judged
    return points


def contour(rng, count):
    angles = np.sort(rng.uniform(0, 2 * np.pi, count))
    radius = rng.uniform(5, 50, count)
    return np.column_stack([radius * np.cos(angles), radius * np.sin(angles)])


def build_cases():
    rng = np.random.default_rng(20240601)
    cases = []
    flat = np.full((11, 11), 100.0)
    flat[3, 7] = 101
    rough = np.zeros((21, 21))
    rough[7:14:2, 7:14] = 200
    cases += [
        ("anchorfield help example", "anchorfield", (flat, flat, flat, [1, 1, 1], 0.5)),
        ("vigorsheet help example", "vigorsheet", (flat, flat, flat, [1, 1, 1], np.inf)),
        ("vigorfield help example", "vigorfield", (rough, rough, rough, [1, 1, 1], np.inf)),
    ]
    square41 = np.mod(np.arange(1681.0).reshape(41, 41, order="F") ** 2, 256)
    square21 = np.mod(np.arange(441.0).reshape(21, 21, order="F") ** 2, 256)
    two = np.array([[20.0, 20], [20, 21]])
    cases += [
        ("stillcull help example", "stillcull", (two, None, None, square41, 0.01)),
        ("moodcull help example", "moodcull",
         (two / 2 + [0, 0.5], square21, square21.T.copy(), square21, [1.0, 0, 0], 1.5)),
        ("ringsample help example", "ringsample", (np.array([[1.0, 0], [0, 1], [-1, 0], [0, -1]]),)),
        ("driftgauge help example", "driftgauge",
         (np.array([[1.0, 0], [0, 1], [-1, 0], [0, -1]]), np.array([[2.0, 0], [0, 2], [-2, 0], [0, -2]]))),
        ("rimvane help example", "rimvane", (np.array([[3.0, 4], [0, 2], [0, 5]]), 3.0)),
    ]
    for seed, (rows, cols) in enumerate([(64, 80), (97, 53)]):
        planes = textured_planes(np.random.default_rng(seed), rows, cols)
        for name in MAPS:
            for w, t in [([0.3, 0.3, 0.4], 0.9), ([1.0, 0.0, 0.0], 0.5), ([0.5, 0.25, 0.25], np.nan)]:
                cases.append((f"{name} {rows}x{cols} w={w} t={t}", name, (*planes, w, t)))
        rounded = [np.floor(np.clip(p, 0, 255)).astype(np.uint8) for p in planes]
        for name in MAPS:
            cases.append((f"{name} {rows}x{cols} uint8", name, (*rounded, [0.3, 0.3, 0.4], 0.9)))
            cases.append((f"{name} {rows}x{cols} C-ordered", name,
                          (*[np.ascontiguousarray(p) for p in planes], [0.3, 0.3, 0.4], 0.8)))
    small = textured_planes(np.random.default_rng(7), 10, 25)
    for name in MAPS:
        cases.append((f"{name} with no window", name, (*small, [1, 1, 1], 0.5)))
    planes = textured_planes(np.random.default_rng(11), 120, 100)
    for t in (0.01, 0.05, np.nan):
        cases.append((f"stillcull t={t}", "stillcull", (random_points(rng, 60, 120, 100), None, None, planes[2], t)))
    for w, t in [([0.3, 0.3, 0.4], 0.9), ([1.0, 1.0, 1.0], 2.5), ([0.2, 0.5, 0.3], np.nan)]:
        cases.append((f"moodcull w={w} t={t}", "moodcull", (random_points(rng, 60, 120, 100), *planes, w, t)))
    cases.append(("moodcull uint8", "moodcull",
                  (random_points(rng, 40, 120, 100), *[np.floor(np.clip(p, 0, 255)).astype(np.uint8) for p in planes],
                   [0.3, 0.3, 0.4], 0.9)))
    for n in (1, 7, 300):
        cases.append((f"ringsample n={n}", "ringsample", (contour(rng, n),)))
        cases.append((f"driftgauge n={n}", "driftgauge", (contour(rng, n), contour(rng, n + 3))))
    with_origin = contour(rng, 20)
    with_origin[[0, 9]] = 0.0
    cases.append(("ringsample origin first", "ringsample", (with_origin,)))
    edgels = np.vstack([rng.normal(0, 5, (400, 2)),
                        np.outer(rng.uniform(1, 2, 40), [0.3, 1.0]),  # one bin overflowing
                        [[np.nan, 1], [0, 0], [1e39, 1], [np.inf, 2]]])
    for t in (0.5, 3.0, -1.0, np.nan):
        cases.append((f"rimvane t={t}", "rimvane", (edgels, t)))
    cases.append(("rimvane no vectors", "rimvane", (np.zeros((0, 2)), 1.0)))
    bad = [p.copy() for p in textured_planes(np.random.default_rng(3), 40, 40)]
    bad[1][12, 30] = np.nan
    bad[2][5, 5] = 300.0
    for name in MAPS:
        cases.append((f"{name} bad pixel", name, (*bad, [1, 1, 1], 0.5)))
    return cases


CASES = build_cases()

# Octave names a pixel by its 1-based row and column ("at row 13, column 31",
# or "at (13, 31)"); Python by its zero-based NumPy index ("at [12, 30]").
OCTAVE_PLACE = re.compile(r"at (?:row (\d+), column (\d+)|\((\d+), (\d+)\))")


def one_based_place(octave_message):
    found = OCTAVE_PLACE.search(octave_message)
    row, col = (found.group(1), found.group(2)) if found.group(1) else found.group(3, 4)
    return int(row) - 1, int(col) - 1


def zero_based_place(octave_message):
    row, col = one_based_place(octave_message)
    return OCTAVE_PLACE.sub(f"at [{row}, {col}]", octave_message, count=1)


@pytest.fixture(scope="module")
def octave_results(octave_mex_dir, tmp_path_factory):
    calls = [(name, octave_call(name, args)) for _, name, args in CASES]
    return run_octave(octave_mex_dir, calls, tmp_path_factory.mktemp("octave"))


@pytest.mark.parametrize("index", range(len(CASES)), ids=[case[0] for case in CASES])
def test_same_as_octave(index, octave_results):
    _, name, args = CASES[index]
    expected = octave_results[index]
    function = getattr(planestat, name)
    if isinstance(expected, tuple):
        _, identifier, message = expected
        with pytest.raises(ValueError) as raised:
            function(*args)
        assert raised.value.identifier == identifier
        assert f"{name}: {raised.value}" == zero_based_place(message)
        assert (raised.value.row, raised.value.column) == one_based_place(message)
        return
    result = function(*args)
    if name == "driftgauge":
        assert isinstance(result, float)
        result = np.array([[result]])
    elif name in ("stillcull", "moodcull"):
        assert result.shape == (len(args[0]),)
        result = result.reshape(-1, 1)
    assert_same_bits(result, expected)


def test_cases_cover_every_map_decision():
    """The random planes reach every value each map can give, so the
    comparisons above test every branch."""
    planes = textured_planes(np.random.default_rng(0), 64, 80)
    assert set(np.unique(planestat.anchorfield(*planes, [0.3, 0.3, 0.4], 0.9))) == {-1.0, 0.5, 1.0}
    assert set(np.unique(planestat.vigorfield(*planes, [0.3, 0.3, 0.4], 0.9))) == {0.5, 1.0}
    sheet = planestat.vigorsheet(*planes, [0.3, 0.3, 0.4], 0.9)
    assert (sheet == 1.0).any() and (sheet < 1.0).any()
