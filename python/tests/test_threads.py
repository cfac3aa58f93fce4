"""Several Python threads calling at once get the bits of serial calls (the
GIL is released during the work, and the core keeps no shared state), and the
threads keyword changes no bit."""

import concurrent.futures

import numpy as np
import pytest

import planestat
from conftest import assert_same_bits, textured_planes


def test_four_threads_calling_the_maps_at_once_match_serial_calls():
    rng = np.random.default_rng(4)
    images = [textured_planes(rng, 300, 260) for _ in range(4)]
    calls = [(name, image, weights)
             for image in images
             for name in ("anchorfield", "vigorfield", "vigorsheet")
             for weights in ([0.3, 0.3, 0.4], [1.0, 0.0, 0.0])]
    serial = [getattr(planestat, name)(*image, weights, 0.9) for name, image, weights in calls]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        futures = [pool.submit(getattr(planestat, name), *image, weights, 0.9)
                   for name, image, weights in calls]
        threaded = [future.result() for future in futures]
    for result, expected in zip(threaded, serial):
        assert_same_bits(result, expected)


def test_threads_mixing_all_functions_match_serial_calls():
    rng = np.random.default_rng(8)
    planes = textured_planes(rng, 200, 200)
    points = rng.uniform(0, 200, (500, 2))
    calls = [
        (planestat.moodcull, (points, *planes, [0.3, 0.3, 0.4], 0.9)),
        (planestat.stillcull, (points, None, None, planes[2], 0.02)),
        (planestat.ringsample, (points - 100,)),
        (planestat.rimvane, (points - 100, 2.0)),
        (planestat.anchorfield, (*planes, [0.3, 0.3, 0.4], 0.9)),
    ] * 4
    serial = [function(*args) for function, args in calls]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        threaded = list(pool.map(lambda call: call[0](*call[1]), calls))
    for result, expected in zip(threaded, serial):
        assert_same_bits(result, expected)


WINDOW_CALLS = {
    "anchorfield": lambda planes, points, threads: planestat.anchorfield(
        *planes, [0.3, 0.3, 0.4], 0.9, threads=threads),
    "vigorfield": lambda planes, points, threads: planestat.vigorfield(
        *planes, [0.3, 0.3, 0.4], 0.9, threads=threads),
    "vigorsheet": lambda planes, points, threads: planestat.vigorsheet(
        *planes, [0.3, 0.3, 0.4], 0.9, threads=threads),
    "stillcull": lambda planes, points, threads: planestat.stillcull(
        points, None, None, planes[2], 0.02, threads=threads),
    "moodcull": lambda planes, points, threads: planestat.moodcull(
        points, *planes, [0.3, 0.3, 0.4], 0.9, threads=threads),
}


@pytest.mark.parametrize("name", sorted(WINDOW_CALLS))
def test_results_do_not_depend_on_the_threads_keyword(name):
    rng = np.random.default_rng(21)
    planes = textured_planes(rng, 190, 170)
    points = rng.uniform(-5, 195, (3000, 2))
    call = WINDOW_CALLS[name]
    serial = call(planes, points, 1)
    assert len(np.unique(serial)) > 1, "the fixture must give more than one result value"
    for threads in (2, 3, 8, np.int64(5), None):
        assert_same_bits(call(planes, points, threads), serial)


@pytest.mark.parametrize("threads, error_type, shown", [
    (0, ValueError, "0"), (-2, ValueError, "-2"), (1.5, TypeError, "float"),
    ("4", TypeError, "str"), (True, TypeError, "bool"), (np.float64(2), TypeError, "numpy.float64"),
])
def test_a_bad_threads_value_is_refused_clearly(threads, error_type, shown):
    planes = textured_planes(np.random.default_rng(3), 30, 30)
    for name, call in WINDOW_CALLS.items():
        with pytest.raises(error_type) as raised:
            call(planes, np.array([[15.0, 15.0]]), threads)
        assert raised.value.identifier == f"planestat:{name}:badThreads"
        assert str(raised.value) == f"threads must be a positive integer or None, not {shown}"
