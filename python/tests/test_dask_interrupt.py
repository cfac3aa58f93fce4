"""Ctrl-C on a LocalCluster as a terminal sends it: SIGINT to the whole
process group while a compute runs. With the README's worker preload the
script gets KeyboardInterrupt, the workers live on and the next compute (a
planestat.dask map) gives the whole call's bits."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from conftest import default_signals

pytest.importorskip("distributed")

SCRIPT = textwrap.dedent('''
    import sys, time
    import dask, numpy as np
    from distributed import Client, LocalCluster
    import planestat, planestat.dask as pdask

    KEEP_WORKERS = "import signal; signal.signal(signal.SIGINT, signal.SIG_IGN)"

    def slow(k):
        time.sleep(0.5)
        return k

    if __name__ == "__main__":
        with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                          preload=[KEEP_WORKERS]) as cluster, Client(cluster) as client:
            print("ready", flush=True)
            try:
                dask.compute(*(dask.delayed(slow)(k) for k in range(200)))
                print("not interrupted", flush=True)
            except KeyboardInterrupt:
                print("interrupted", flush=True)
            image = np.random.default_rng(0).integers(0, 256, (120, 100, 3), dtype=np.uint8)
            mapped = pdask.anchorfield(image, [1, 1, 1], 0.5, chunks=50).compute()
            whole = planestat.anchorfield(*(image[:, :, k] for k in range(3)), [1, 1, 1], 0.5)
            print("next compute", len(client.scheduler_info()["workers"]),
                  bool((mapped == whole).all()), flush=True)
''')


def test_ctrl_c_stops_the_compute_and_keeps_the_workers(tmp_path):
    script = tmp_path / "interrupted.py"
    script.write_text(SCRIPT)
    process = subprocess.Popen([sys.executable, str(script)], cwd=tmp_path, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True,  # a process group, as a terminal's
                               preexec_fn=default_signals)
    lines = []
    # A hang (the failure this guards against) ends the read by killing the group.
    watchdog = threading.Timer(120, os.killpg, (process.pid, signal.SIGKILL))
    watchdog.start()
    try:
        for line in process.stdout:
            lines.append(line.strip())
            if line.startswith("ready"):
                time.sleep(3)  # the workers are busy with the slow tasks
                os.killpg(process.pid, signal.SIGINT)
            if line.startswith("next compute"):
                break
        assert process.wait(timeout=60) == 0
    finally:
        watchdog.cancel()
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    assert lines[-2:] == ["interrupted", "next compute 2 True"]
