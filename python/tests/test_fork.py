"""A process forked after planestat's worker threads have run: the child's
calls on two threads finish and give the parent's bits (a fork copies only
the forking thread, so any pool or lock the parent's workers held must not
leave the child waiting)."""

import multiprocessing
import sys

import numpy as np
import pytest

import planestat
from conftest import bits, textured_planes

pytestmark = pytest.mark.skipif(sys.platform == "win32" or
                                "fork" not in multiprocessing.get_all_start_methods(),
                                reason="needs the fork start method")

WEIGHTS = [0.3, 0.3, 0.4]
THRESHOLD = 0.9
IMAGE = np.stack(textured_planes(np.random.default_rng(41), 300, 260), axis=2)


def child_maps():
    """In the forked child: both maps on two threads, as bit patterns."""
    return [bits(planestat.anchorfield(IMAGE, WEIGHTS, THRESHOLD, threads=2)),
            bits(planestat.vigorsheet(IMAGE, WEIGHTS, THRESHOLD, threads=2))]


def test_forked_child_computes_the_parents_bits_without_hanging():
    # The parent's worker threads run (and stay idle in their pool) before the fork.
    parent = [bits(planestat.anchorfield(IMAGE, WEIGHTS, THRESHOLD, threads=2)),
              bits(planestat.vigorsheet(IMAGE, WEIGHTS, THRESHOLD, threads=2))]
    context = multiprocessing.get_context("fork")
    with context.Pool(1) as pool:
        try:
            child = pool.apply_async(child_maps).get(timeout=60)
        except multiprocessing.TimeoutError:
            pool.terminate()
            pytest.fail("the forked child's call on two threads did not finish in 60 s")
    for ours, theirs in zip(child, parent):
        np.testing.assert_array_equal(ours, theirs)
    assert np.unique(parent[0]).size > 1  # the map is not one fill value
