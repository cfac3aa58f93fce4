"""Ctrl-C stops a long call: a child Python starts a call that would run for
many seconds, gets SIGINT once the call is under way, and must end within 2 s
with KeyboardInterrupt; a call after it still gives the same bits as before."""

import signal
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import default_signals

CHILD = textwrap.dedent(
    """
    import sys
    import numpy as np
    import planestat

    rng = np.random.default_rng(1)
    small = [rng.integers(0, 256, (40, 40)).astype(np.float64) for _ in range(3)]
    before = planestat.{function}(*small, {arguments})
    # Bytes in Fortran order: read in place, so that the call is at work at once.
    planes = [np.asfortranarray(rng.integers(0, 256, ({side}, {side}), dtype=np.uint8))
              for _ in range(3)]
    print("started", flush=True)
    try:
        planestat.{function}(*planes, {arguments})
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("KeyboardInterrupt", flush=True)
    after = planestat.{function}(*small, {arguments})
    print("same bits" if np.array_equal(before.view(np.uint64), after.view(np.uint64))
          else "other bits", flush=True)
    """
)

# Noise planes whose calls run for several seconds without a stop (vigorsheet
# on 3000 x 3000 about five, anchorfield on 5000 x 5000 a few).
CALLS = [
    ("vigorsheet", 3000, "[1 / 3, 1 / 3, 1 / 3], 0.9"),
    ("anchorfield", 5000, "[1 / 3, 1 / 3, 1 / 3], 0.3"),
]


@pytest.mark.parametrize("function, side, arguments", CALLS)
def test_sigint_stops_a_long_call_within_two_seconds(function, side, arguments):
    code = CHILD.format(function=function, side=side, arguments=arguments)
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                             preexec_fn=default_signals)
    try:
        assert child.stdout.readline().strip() == "started"
        time.sleep(0.5)  # the call is under way
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        child.wait(timeout=10)
        elapsed = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    lines = child.stdout.read().split()
    assert lines[:1] == ["KeyboardInterrupt"]
    assert " ".join(lines[1:]) == "same bits"
    assert child.returncode == 0
    assert elapsed < 2.0, f"{function} ended {elapsed:.2f} s after SIGINT"
