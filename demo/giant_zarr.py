"""An image larger than one worker's memory, from zarr to zarr on a Dask cluster.

Makes a SIZE x SIZE x 3 uint8 image chunk by chunk in a zarr store (never
whole in memory), runs anchorfield (stored as int8, twice the value) and
vigorsheet (float64) on a LocalCluster whose workers each have a memory
limit, writes both maps to zarr, draws a thumbnail picture, and prints each
step's time, pixels per second and each worker's peak memory. Optionally
judges a list of random points with the Dask classifiers, and compares
everything with one whole-image call (bits and speed) where that fits in
memory.

Run from the repository root, with planestat installed (README, section
Python):
    python demo/giant_zarr.py [--size 16384] [--chunk 1024] [--workers 2]
        [--memory-limit 1.5GB] [--points 0] [--compare] [--store out/giant]
The picture goes to out/python/giant_zarr.png (--picture to change it).
"""

import argparse
import pathlib
import resource
import time

import dask.array as da
import numpy as np
import zarr
from distributed import Client, LocalCluster

import planestat
import planestat.dask as pdask

WEIGHTS = [1 / 3, 1 / 3, 1 / 3]
TILE = 512
# Run in each worker process as it starts: Ctrl-C in the terminal (SIGINT to
# the whole process group) then stops only this script's compute, and the
# workers live on for the next one.
KEEP_WORKERS_ON_CTRL_C = "import signal; signal.signal(signal.SIGINT, signal.SIG_IGN)"


def image_chunk(block_info=None):
    """One chunk of the image: a smooth pattern in each 512 x 512 tile, with
    noise whose strength depends on the tile, so the maps vary."""
    info = block_info[None]
    (r0, r1), (c0, c1), _ = info["array-location"]
    r, c = np.mgrid[r0:r1, c0:c1]
    kind = ((r // TILE) * 7 + (c // TILE) * 3) % 4
    rng = np.random.default_rng(list(info["chunk-location"]))
    out = np.empty((r1 - r0, c1 - c0, 3), np.uint8)
    for plane in range(3):
        base = 128 + 50 * np.sin(r / (20 + 5 * kind)) * np.cos(c / (30 + 7 * plane))
        sigma = np.choose(kind, [1.0, 6.0, 20.0, 45.0]) * (1 + 0.3 * plane)
        noisy = base + sigma * rng.standard_normal(base.shape)
        out[:, :, plane] = np.clip(noisy, 0, 255).astype(np.uint8)
    return out


def make_image(path, size, chunk):
    """The image written to a zarr store chunk by chunk by the cluster."""
    count = -(-size // chunk)
    chunks = ((chunk,) * (count - 1) + (size - chunk * (count - 1),),) * 2 + ((3,),)
    image = da.map_blocks(image_chunk, chunks=chunks, dtype=np.uint8,
                          meta=np.empty((0, 0, 0), np.uint8))
    image.to_zarr(str(path), overwrite=True)


def worker_peaks(client):
    """Each worker process's peak resident memory so far, in bytes."""
    peaks = client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
    return sorted(peaks.values())


def timed(label, count, work, unit="Mpixel/s"):
    start = time.perf_counter()
    result = work()
    seconds = time.perf_counter() - start
    print(f"{label}: {seconds:.1f} s ({count / seconds / 1e6:.2f} {unit})", flush=True)
    return result, seconds


def draw(image_path, anchor_path, sheet_path, size, picture):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.colors import BoundaryNorm, ListedColormap
    from matplotlib.patches import Patch

    step = max(1, size // 1024)
    # Read with a stride, chunk by chunk: the thumbnails only are held.
    image = da.from_zarr(str(image_path))[::step, ::step, :].compute()
    anchor = da.from_zarr(str(anchor_path))[::step, ::step].compute() / 2.0
    sheet = da.from_zarr(str(sheet_path))[::step, ::step].compute()
    figure, (photo, left, right) = plt.subplots(1, 3, figsize=(20, 7.6), constrained_layout=True)
    photo.imshow(image, interpolation="nearest")
    photo.set_title(f"the input: planes 0, 1, 2 as red, green, blue (1 pixel in {step})")
    colours = ListedColormap(["#c0392b", "#bdbdbd", "#2e6fd8"])
    left.imshow(anchor, cmap=colours, norm=BoundaryNorm([-2, 0, 0.75, 2], 3),
                interpolation="nearest")
    left.legend(handles=[
        Patch(color="#2e6fd8", label="1: plane 2 nearly flat (deviation above 0, below 2)"),
        Patch(color="#c0392b", label="-1: plane 2 textured, and the planes unlike or "
                                     "plane 2 far from a normal histogram"),
        Patch(color="#bdbdbd", label="0.5: everything else (constant windows, the border)")],
                loc="upper center", bbox_to_anchor=(0.5, -0.01), ncol=1, frameon=False)
    left.set_title(f"anchorfield (1 pixel in {step})")
    # Value 1 is "not scored" (planes alike, or the border): grey, as the other demos draw it.
    not_scored = sheet == 1
    scale = plt.get_cmap("magma").copy()
    scale.set_bad("#d9d9d9")
    low = max(float(sheet[~not_scored].min()), -1.0) if (~not_scored).any() else 0.0
    shown = right.imshow(np.ma.masked_where(not_scored, sheet), cmap=scale, vmin=low, vmax=1.0,
                         interpolation="nearest")
    figure.colorbar(shown, ax=right, fraction=0.046, pad=0.04, label="1 - distance where unlike")
    right.legend(handles=[Patch(color="#d9d9d9", label="1: planes alike, not scored (and the "
                                                       "border)")],
                 loc="upper center", bbox_to_anchor=(0.5, -0.01), frameon=False)
    right.set_title(f"vigorsheet (1 pixel in {step})")
    for axis in (photo, left, right):
        axis.axis("off")
    figure.suptitle(f"A {size} x {size} image from zarr, maps written to zarr")
    picture.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(picture, dpi=80, bbox_inches="tight")
    plt.close(figure)
    print(f"written: {picture}")


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(np.asarray(a, np.float64).view(np.uint64),
                                                 np.asarray(b, np.float64).view(np.uint64))


def compare_maps(image_path, anchor_path, sheet_path, seconds):
    """One whole-image call of each map on the image read whole from the store:
    its time, and whether the stored maps hold its bits."""
    image = zarr.open(str(image_path), mode="r")[...]
    planes = [np.asfortranarray(image[:, :, k]) for k in range(3)]
    del image
    pixels = planes[0].size
    for name, path, scale in (("anchorfield", anchor_path, 0.5), ("vigorsheet", sheet_path, 1.0)):
        whole, whole_seconds = timed(f"whole-image {name} ({planestat.default_thread_count()} "
                                     "threads)", pixels,
                                     lambda: getattr(planestat, name)(*planes, WEIGHTS, 0.3))
        stored = zarr.open(str(path), mode="r")[...] * scale
        print(f"  the zarr map holds its bits: {same_bits(stored, whole)}; "
              f"Dask time / whole time: {seconds[name] / whole_seconds:.2f}", flush=True)
        del whole, stored


def random_points(size, count):
    return np.random.default_rng(count).uniform(0, size, (count, 2))


# Each classifier on the Dask image (read by region from the store), or on
# the planes of the image in memory.
CLASSIFIERS = {
    "stillcull": (lambda module, points, image: module.stillcull(points, image, 0.05)
                  if module is pdask else module.stillcull(points, None, None, image[2], 0.05)),
    "moodcull": (lambda module, points, image: module.moodcull(points, image, WEIGHTS, 0.9)
                 if module is pdask else module.moodcull(points, *image, WEIGHTS, 0.9)),
}


def classify_points(image_path, size, count):
    """The Dask classifiers on `count` random points of the zarr image: their
    flags and times."""
    points = random_points(size, count)
    image = da.from_zarr(str(image_path))
    flags, seconds = {}, {}
    for name, call in CLASSIFIERS.items():
        flags[name], seconds[name] = timed(f"Dask {name} of {count} points", count,
                                           lambda: call(pdask, points, image).compute(), "Mpoint/s")
    return flags, seconds


def compare_points(image_path, size, flags, seconds):
    """The whole calls on the same points, the image read whole."""
    count = len(next(iter(flags.values())))
    points = random_points(size, count)
    image = zarr.open(str(image_path), mode="r")[...]
    planes = [np.asfortranarray(image[:, :, k]) for k in range(3)]
    del image
    for name, call in CLASSIFIERS.items():
        whole, whole_seconds = timed(f"whole-image {name} of {count} points", count,
                                     lambda: call(planestat, points, planes), "Mpoint/s")
        print(f"  the same flags: {same_bits(whole, flags[name])}; Dask time / whole time: "
              f"{seconds[name] / whole_seconds:.2f}", flush=True)


class HelpFormatter(argparse.ArgumentDefaultsHelpFormatter, argparse.RawDescriptionHelpFormatter):
    """The module's text as written, and each option's default."""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=HelpFormatter)
    parser.add_argument("--size", type=int, default=16384,
                        help="side of the square image, in pixels (2048 for a quick run)")
    parser.add_argument("--chunk", type=int, default=1024,
                        help="side of the square chunks of the image and the maps")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the LocalCluster, one thread each")
    parser.add_argument("--memory-limit", default="1.5GB",
                        help="memory limit of each worker (Dask's notation)")
    parser.add_argument("--points", type=int, default=0,
                        help="random points for stillcull and moodcull on Dask (0: none)")
    parser.add_argument("--compare", action="store_true",
                        help="also one whole-image call of each, for the bits and the speed "
                             "(needs the image in memory)")
    parser.add_argument("--store", type=pathlib.Path, default=pathlib.Path("out/giant"),
                        help="folder of the zarr stores: image.zarr, anchorfield.zarr, "
                             "vigorsheet.zarr")
    parser.add_argument("--picture", type=pathlib.Path,
                        default=pathlib.Path("out/python/giant_zarr.png"),
                        help="the PNG of the input beside both maps, downsampled")
    args = parser.parse_args()
    args.store.mkdir(parents=True, exist_ok=True)
    image_path = args.store / "image.zarr"
    anchor_path = args.store / "anchorfield.zarr"
    sheet_path = args.store / "vigorsheet.zarr"
    pixels = args.size * args.size
    print(f"{args.size} x {args.size} x 3 uint8 image, chunks {args.chunk}, {args.workers} "
          f"workers of one thread, memory limit {args.memory_limit} each", flush=True)

    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      memory_limit=args.memory_limit, dashboard_address=None,
                      preload=[KEEP_WORKERS_ON_CTRL_C]) as cluster, \
            Client(cluster) as client:
        timed("image made into zarr", pixels, lambda: make_image(image_path, args.size, args.chunk))
        # The image form: each task reads its chunk and halo from the store.
        image = da.from_zarr(str(image_path))
        seconds = {}
        anchor = pdask.anchorfield(image, WEIGHTS, 0.3, out_dtype=np.int8)
        _, seconds["anchorfield"] = timed(
            "anchorfield, zarr to zarr (int8)", pixels,
            lambda: anchor.to_zarr(str(anchor_path), overwrite=True))
        sheet = pdask.vigorsheet(image, WEIGHTS, 0.3)
        _, seconds["vigorsheet"] = timed(
            "vigorsheet, zarr to zarr (float64)", pixels,
            lambda: sheet.to_zarr(str(sheet_path), overwrite=True))
        if args.points:
            flags, point_seconds = classify_points(image_path, args.size, args.points)
        peaks = worker_peaks(client)
        print("peak memory of each worker: " + ", ".join(f"{p / 2**20:.0f} MiB" for p in peaks),
              flush=True)

    draw(image_path, anchor_path, sheet_path, args.size, args.picture)
    if args.compare:
        compare_maps(image_path, anchor_path, sheet_path, seconds)
        if args.points:
            compare_points(image_path, args.size, flags, point_seconds)


# Under the guard: each worker process of the LocalCluster imports this file
# again, and would otherwise start a cluster of its own.
if __name__ == "__main__":
    main()
