"""Several Python threads calling at once get the bits of serial calls (the
GIL is released during the work, and the core keeps no shared state)."""

import concurrent.futures

import numpy as np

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
