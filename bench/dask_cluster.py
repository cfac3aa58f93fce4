"""planestat.dask on a LocalCluster against one whole call, zarr in and out.

An (M, M, 3) uint8 image in a zarr store with chunks of CHUNK x CHUNK x 3; a
LocalCluster of 2 worker processes of 1 thread each computes every map into
a zarr store, and the two classifiers on random points, against one whole
call on 2 threads that also reads the image from the store (and writes its
map to zarr). Each is run --repeat times, the cluster's runs including the
building of their graphs. Prints, per function, both median times and their ratio, the CPU
seconds of both (the work, whatever else runs on the machine), the tasks of
the graph, the bytes moved between workers, the workers' seconds by kind of
task, each worker's peak memory, and the whole call's own seconds (without
reading the store or writing its map).

    python bench/dask_cluster.py [--size 4096] [--chunk 1024] [--points 200000]
        [--form image|planes|overlap] [--repeat 3] [--only NAME ...]
        [--report out/dask-report.html] [--store out/bench]

--form planes runs the three-plane form on planes sliced from the store (each
chunk's halos through Dask's overlap), --form image the image form (each task
reads its chunk and halo from the store), --form overlap the image form as
for a Dask array that cannot be read by region (one overlap of all three
channels). On a shared machine, read ratios, not single seconds.
"""

import argparse
import contextlib
import pathlib
import resource
import shutil
import sys
import time
from statistics import median

import dask
import dask.array as da
import numpy as np
import zarr
from distributed import Client, LocalCluster, get_task_stream, performance_report

import planestat
import planestat.dask as pdask

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "demo"))
from giant_zarr import make_image  # noqa: E402  the demo's photo-like image, chunk by chunk

WEIGHTS = [1 / 3, 1 / 3, 1 / 3]
MAPS = {"anchorfield": 0.3, "vigorfield": 0.3, "vigorsheet": 0.3}
CLASSIFIERS = ("stillcull", "moodcull")


def whole_map(name, image_path, out_path, chunk):
    """The map, read and written as a user would; also the seconds of the
    call alone."""
    image = zarr.open(str(image_path), mode="r")[...]
    planes = [image[:, :, k] for k in range(3)]
    result, alone = timed(lambda: getattr(planestat, name)(*planes, WEIGHTS, MAPS[name],
                                                            threads=2))
    zarr.save_array(str(out_path), result, chunks=(chunk, chunk))
    return None, alone


def whole_classifier(name, image_path, points):
    """The flags, with the image read as a user would; also the seconds of
    the call alone."""
    image = zarr.open(str(image_path), mode="r")
    if name == "stillcull":
        plane2 = image[:, :, 2]
        return timed(lambda: planestat.stillcull(points, None, None, plane2, 0.05, threads=2))
    image = image[...]
    return timed(lambda: planestat.moodcull(points, *(image[:, :, k] for k in range(3)),
                                            WEIGHTS, 0.9, threads=2))


def dask_map(name, image, form):
    if form != "planes":
        return getattr(pdask, name)(image, WEIGHTS, MAPS[name])
    return getattr(pdask, name)(*(image[:, :, k] for k in range(3)), WEIGHTS, MAPS[name])


def dask_classifier(name, image, form, points):
    if name == "stillcull":
        return pdask.stillcull(points, image if form != "planes" else image[:, :, 2], 0.05)
    if form != "planes":
        return pdask.moodcull(points, image, WEIGHTS, 0.9)
    return pdask.moodcull(points, *(image[:, :, k] for k in range(3)), WEIGHTS, 0.9)


def timed(work):
    start = time.perf_counter()
    result = work()
    return result, time.perf_counter() - start


def cpu_timed(work):
    """The result, wall seconds and CPU seconds of this process (all threads)."""
    cpu = time.process_time()
    result, seconds = timed(work)
    return result, seconds, time.process_time() - cpu


def worker_cpu(client):
    """CPU seconds used so far by all worker processes."""
    def used():
        usage = resource.getrusage(resource.RUSAGE_SELF)
        return usage.ru_utime + usage.ru_stime
    return sum(client.run(used).values())


def sent_bytes(client):
    return sum(client.run(lambda dask_worker: dask_worker.transfer_outgoing_bytes_total).values())


def breakdown(stream, runs):
    """Seconds of work by kind over all workers, per run: each task prefix's
    compute, and the transfers between workers."""
    seconds = {}
    for task in stream:
        prefix = task["key"].strip("('").split("-")[0]
        for step in task["startstops"]:
            kind = prefix if step["action"] == "compute" else step["action"]
            seconds[kind] = seconds.get(kind, 0.0) + (step["stop"] - step["start"]) / runs
    top = sorted(seconds.items(), key=lambda item: -item[1])[:5]
    return ", ".join(f"{kind} {value:.1f}" for kind, value in top)


def peaks(client):
    return sorted(client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
                  .values())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--size", type=int, default=4096)
    parser.add_argument("--chunk", type=int, default=1024)
    parser.add_argument("--points", type=int, default=200_000)
    parser.add_argument("--form", choices=["image", "overlap", "planes"], default="image")
    parser.add_argument("--report", type=pathlib.Path,
                        help="Dask performance report (HTML; needs bokeh)")
    parser.add_argument("--store", type=pathlib.Path, default=pathlib.Path("out/bench"))
    parser.add_argument("--only", nargs="*", help="functions to run (default: all five)")
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs of each call; the medians are reported")
    args = parser.parse_args()
    if args.form == "overlap":
        # The image form as for a Dask array without a source read by region.
        pdask._dask_source = lambda image: None
    names = args.only or [*MAPS, *CLASSIFIERS]
    args.store.mkdir(parents=True, exist_ok=True)
    image_path = args.store / f"image{args.size}.zarr"
    if not image_path.exists():
        with dask.config.set(scheduler="threads"):
            make_image(image_path, args.size, args.chunk)
    points = np.random.default_rng(args.points).uniform(0, args.size, (args.points, 2))
    print(f"{args.size}^2 x 3 uint8 zarr, chunks {args.chunk}, {args.form} form; "
          f"{args.points} points", flush=True)

    # The cluster starts before the whole calls: a process's peak memory
    # survives fork and exec, so workers started after them would report the
    # whole calls' peak as their own. The workers idle meanwhile.
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        whole, whole_cpu = {}, {}
        for name in names:
            out = args.store / f"whole-{name}.zarr"
            runs = []
            for _ in range(args.repeat):
                if name in MAPS:
                    runs.append(cpu_timed(lambda: whole_map(name, image_path, out, args.chunk)))
                else:
                    runs.append(cpu_timed(lambda: whole_classifier(name, image_path, points)))
                shutil.rmtree(out, ignore_errors=True)
            whole[name + "-flags"] = runs[0][0][0]
            whole[name + "-alone"] = median(run[0][1] for run in runs)
            whole[name] = median(run[1] for run in runs)
            whole_cpu[name] = median(run[2] for run in runs)

        report = (performance_report(filename=str(args.report)) if args.report
                  else contextlib.nullcontext())
        with report:
            for name in names:
                before = sent_bytes(client)
                cpu_before = worker_cpu(client)
                stream = get_task_stream(client)
                stream.__enter__()
                runs = []
                # Each run builds its graph and computes it: the graph's
                # building (grouping the points by chunk) is part of the call.
                for _ in range(args.repeat):
                    image = da.from_zarr(str(image_path))
                    if name in MAPS:
                        out = args.store / f"dask-{name}.zarr"
                        runs.append(timed(lambda: dask_map(name, image, args.form)
                                          .to_zarr(str(out), overwrite=True)))
                        shutil.rmtree(out, ignore_errors=True)
                        tasks = len(dask_map(name, image, args.form).__dask_graph__())
                        same = ""
                    else:
                        runs.append(timed(lambda: dask_classifier(name, image, args.form,
                                                                  points).compute()))
                        tasks = len(dask_classifier(name, image, args.form,
                                                    points).__dask_graph__())
                        same = ("; same flags" if np.array_equal(runs[-1][0],
                                                                 whole[name + "-flags"])
                                else "; FLAGS DIFFER")
                seconds = median(run[1] for run in runs)
                stream.__exit__(None, None, None)
                moved = (sent_bytes(client) - before) / args.repeat
                cpu = (worker_cpu(client) - cpu_before) / args.repeat
                print(f"{name:12s} cluster {seconds:6.2f} s  whole {whole[name]:6.2f} s  "
                      f"ratio {seconds / whole[name]:.2f}  tasks {tasks}  "
                      f"between workers {moved / 2**20:.1f} MiB{same}", flush=True)
                print(f"{'':12s} the whole call alone, without reading or writing: "
                      f"{whole[name + '-alone']:.2f} s", flush=True)
                print(f"{'':12s} CPU seconds: workers {cpu:.2f}, whole {whole_cpu[name]:.2f} "
                      f"(ratio {cpu / whole_cpu[name]:.2f})", flush=True)
                print(f"{'':12s} worker seconds: {breakdown(stream.data, args.repeat)}", flush=True)
        print("peak memory of each worker: "
              + ", ".join(f"{p / 2**20:.0f} MiB" for p in peaks(client)))


if __name__ == "__main__":
    main()
