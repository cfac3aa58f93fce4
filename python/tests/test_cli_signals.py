"""The command line stopped by a signal: SIGTERM and SIGHUP as Ctrl-C, on
both schedulers: the workers stopped, the partial output removed, one line on
stderr and exit status 128 + the signal's number; never ended by the signal."""

import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

pytest.importorskip("dask.array")


def default_signals():
    """In the child: default dispositions, which a test run in the background
    would otherwise pass on as ignored."""
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, signal.SIG_DFL)


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    folder = tmp_path_factory.mktemp("big")
    image = np.random.default_rng(3).integers(0, 256, (1536, 1536, 3), dtype=np.uint8)
    np.save(folder / "big.npy", image)
    return folder / "big.npy"


def start_vigorsheet(folder, big, output, scheduler, threads, program=("-m", "planestat")):
    """`planestat vigorsheet` (or `program` given the same arguments) on the
    big image in `folder`, in a session of its own, stderr piped."""
    os.symlink(big, folder / "big.npy")
    return subprocess.Popen(
        [sys.executable, *program, "vigorsheet", "big.npy", output, "--threshold",
         "0.5", "--chunks", "128", "--threads", str(threads), "--scheduler", scheduler,
         "--quiet"], cwd=folder, stderr=subprocess.PIPE, text=True, start_new_session=True,
        preexec_fn=default_signals)


def started(folder, mid_run):
    partial = [p for p in folder.iterdir() if ".partial" in p.name]
    if not mid_run or not partial:
        return bool(partial)
    return any(not p.name.startswith(".") for p in partial[0].iterdir())


@pytest.mark.parametrize("scheduler, signum, status", [
    ("threads", signal.SIGTERM, 143),
    ("threads", signal.SIGHUP, 129),
    ("processes", signal.SIGTERM, 143),
    ("processes", signal.SIGINT, 130),
])
@pytest.mark.parametrize("output", ["sheet.zarr", "sheet.npy"])
def test_a_signal_stops_the_run_as_ctrl_c_does(tmp_path, big, scheduler, signum, status,
                                               output):
    process = start_vigorsheet(tmp_path, big, output, scheduler,
                               2 if scheduler == "processes" else 1)
    try:
        deadline = time.monotonic() + 120
        # The temporary output is taken before the cluster and the tasks
        # start: a .npy output is stopped then; a store once it holds chunks.
        while not started(tmp_path, mid_run=output.endswith(".zarr")):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        # SIGINT from a terminal reaches the whole group; SIGTERM and SIGHUP
        # as kill(1) sends them, to the command alone.
        if signum == signal.SIGINT:
            os.killpg(process.pid, signum)
        else:
            process.send_signal(signum)
        got = process.wait(timeout=120)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    error = process.stderr.read()
    assert got == status, error
    how = {signal.SIGINT: "", signal.SIGTERM: " by SIGTERM", signal.SIGHUP: " by SIGHUP"}
    assert error == f"planestat vigorsheet: stopped{how[signum]}; no output written\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.npy"]


# Seconds after the temporary output is taken: the cluster is starting, its
# workers are starting, or the tasks are running. A Ctrl-C at any of these
# moments once left the command waiting for ever on a cluster whose workers
# had died of the same Ctrl-C, or printed their tracebacks.
@pytest.mark.parametrize("delay", [0.2, 0.8, 1.4, 2.0, 3.0])
def test_ctrl_c_at_any_moment_of_a_local_cluster_stops_in_one_line(tmp_path, big, delay):
    process = start_vigorsheet(tmp_path, big, "sheet.npy", "processes", 2)
    try:
        deadline = time.monotonic() + 120
        while not started(tmp_path, mid_run=False):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.02)
        time.sleep(delay)
        os.killpg(process.pid, signal.SIGINT)
        got = process.wait(timeout=60)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    error = process.stderr.read()
    if got == 0:  # finished before the signal came: nothing to stop
        assert sorted(p.name for p in tmp_path.iterdir()) == ["big.npy", "sheet.npy"]
        return
    assert got == 130, error
    assert error == "planestat vigorsheet: stopped; no output written\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.npy"]


HUNG_CLOSE = """
import sys, time
import distributed
from planestat import cli

cli.STOP_GRACE_SECONDS = 2


def close_for_ever(self, *arguments, **options):
    time.sleep(600)


distributed.LocalCluster.close = close_for_ever
sys.exit(cli.main(sys.argv[1:]))
"""


def test_a_cluster_that_does_not_close_is_killed_and_the_run_ends_stopped(tmp_path, big):
    psutil = pytest.importorskip("psutil")
    process = start_vigorsheet(tmp_path, big, "sheet.npy", "processes", 2,
                               program=("-c", HUNG_CLOSE))
    try:
        deadline = time.monotonic() + 120
        while not started(tmp_path, mid_run=False):
            assert process.poll() is None and time.monotonic() < deadline
            time.sleep(0.02)
        time.sleep(1.0)
        command = psutil.Process(process.pid)
        spawned = command.children(recursive=True)
        os.killpg(process.pid, signal.SIGINT)
        got = process.wait(timeout=60)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    error = process.stderr.read()
    if got == 0:  # finished before the signal came: nothing to stop
        return
    assert got == 130, error
    assert error == "planestat vigorsheet: stopped; no output written\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.npy"]
    _, alive = psutil.wait_procs(spawned, timeout=10)
    assert alive == []


AFTER_THE_RUN = """
import os, signal, sys
from planestat import cli

status = cli.command()
for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    os.kill(os.getpid(), signum)
sys.exit(status)
"""


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_a_stop_signal_once_the_run_is_over_changes_nothing(tmp_path, scheduler):
    # Given back to Python, the handlers would raise KeyboardInterrupt here,
    # or, reset by Python's exit, end the command by the signal (seen as a
    # Ctrl-C just as a run ended: status -2, nothing said).
    image = np.random.default_rng(5).integers(0, 256, (60, 70, 3), dtype=np.uint8)
    np.save(tmp_path / "image.npy", image)
    done = subprocess.run(
        [sys.executable, "-c", AFTER_THE_RUN, "vigorsheet", "image.npy", "sheet.npy",
         "--threshold", "0.5", "--threads", "1", "--scheduler", scheduler, "--quiet"],
        cwd=tmp_path, capture_output=True, text=True, start_new_session=True,
        preexec_fn=default_signals, timeout=120)
    # (A local cluster may note, on stderr, the stale folders of workers
    # that earlier tests stopped: only a traceback would be this command's.)
    assert done.returncode == 0, done.stderr
    assert "Traceback" not in done.stderr and "planestat" not in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["image.npy", "sheet.npy"]


def test_a_stop_raised_inside_a_finaliser_is_taken_once_it_has_returned():
    from planestat import cli

    class Dropped:
        def __del__(self):
            signal.raise_signal(signal.SIGTERM)
            for _ in range(1000):  # the handler runs here, inside the finaliser
                pass

    with cli.StopSignals():
        with pytest.raises(cli.Stopped) as stopped:
            dropped = Dropped()
            del dropped
            time.sleep(5)  # the signal sent again comes in this pause
    assert stopped.value.signum == signal.SIGTERM


def resource_trackers(session):
    """The pids of multiprocessing's resource trackers in a session."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                words = cmdline.read()
            if os.getsid(int(entry)) == session and b"resource_tracker" in words:
                found.append(int(entry))
        except (OSError, ProcessLookupError):
            continue
    return found


@pytest.mark.skipif(not os.path.isdir("/proc"), reason="reads /proc")
def test_the_resource_tracker_of_a_local_cluster_writes_nothing_to_stderr(tmp_path, big):
    # After a stop it unlinks the semaphores of the workers the stop ended,
    # with a warning of its own that followed the command's one line.
    process = start_vigorsheet(tmp_path, big, "sheet.npy", "processes", 2)
    try:
        deadline = time.monotonic() + 120
        trackers = []
        while not trackers and process.poll() is None and time.monotonic() < deadline:
            # The cluster runs in a session of its own, a child of the command.
            children = [int(p) for p in os.listdir("/proc") if p.isdigit()
                        and _parent(int(p)) == process.pid]
            for child in children:
                trackers += resource_trackers(os.getsid(child))
            time.sleep(0.02)
        assert trackers, "no resource tracker seen"
        for pid in trackers:
            assert os.readlink(f"/proc/{pid}/fd/2") == os.devnull
    finally:
        os.killpg(process.pid, signal.SIGINT)
        process.wait(timeout=60)
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)


def _parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None
