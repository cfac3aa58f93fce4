"""An image larger than one worker's memory, from zarr to zarr on a Dask cluster.

Makes a SIZE x SIZE x 3 uint8 image chunk by chunk in a zarr store (never
whole in memory), runs anchorfield (stored as int8, twice the value) and
vigorsheet (float64) on a LocalCluster whose workers each have a memory
limit, writes both maps to zarr, draws a thumbnail picture, and prints each
step's time, pixels per second and each worker's peak memory. Optionally
judges a list of random points with the Dask classifiers, and compares
everything with one whole-image call (bits and speed) where that fits in
memory.

The image is a photograph, astronaut.png (NASA, public domain) as shipped by
Debian's python3-skimage (without that package a synthetic picture stands
in), scaled up by a whole factor by nearest neighbour so that about four
copies fit across, tiled, with a little noise so that no window of a scaled
pixel is flat. Each task builds its chunk from the photo alone.

The zarr stores are large (about 1.8 GiB at the default size): at the end the
demo removes the stores it wrote (image.zarr, anchorfield.zarr,
vigorsheet.zarr under --store) and prints what it removed and how large it
was; with --keep it keeps them and prints where they are and their sizes.

Run from the repository root, with planestat installed (README, section
Python):
    python demo/giant_zarr.py [--size 16384] [--chunk 1024] [--workers 2]
        [--memory-limit 1.5GB] [--points 0] [--compare] [--store out/giant]
        [--keep]
The picture goes to out/python/giant_zarr.png (--picture to change it).
"""
import argparse
import logging
import pathlib
import resource
import shutil
import time

import dask.array as da
import numpy as np
import zarr
from distributed import Client, LocalCluster

import planestat
import planestat.dask as pdask

WEIGHTS = [1 / 3, 1 / 3, 1 / 3]
PHOTOS = pathlib.Path("/usr/lib/python3/dist-packages/skimage/data")
PHOTO = "astronaut.png"
# The photo is scaled up until about this many copies fit across the image.
COPIES_ACROSS = 4
# Noise added to every pixel (standard deviation in grey levels): without it a
# window inside one scaled-up pixel of the photo is flat.
NOISE = 1.5
STORES = ("image.zarr", "anchorfield.zarr", "vigorsheet.zarr")
# Run in each worker process as it starts: Ctrl-C in the terminal (SIGINT to
# the whole process group) then stops only this script's compute, and the
# workers live on for the next one.
KEEP_WORKERS_ON_CTRL_C = "import signal; signal.signal(signal.SIGINT, signal.SIG_IGN)"
# Without the INFO lines each worker logs as it loads that preload (this runs in
# the workers too: they import this file again).
for logger in ("distributed.preloading", "distributed.utils"):
    logging.getLogger(logger).setLevel(logging.WARNING)


def synthetic_photo(rows=512, cols=512):
    """A stand-in for the photo where python3-skimage is missing (the one
    demo/planestat_demo.py uses)."""
    r, c = np.mgrid[0:rows, 0:cols]
    rng = np.random.default_rng(1)
    base = 128 + 60 * np.sin(r / 40) * np.cos(c / 55)
    disc = (r - rows / 2) ** 2 + (c - cols / 2) ** 2 < (rows / 4) ** 2
    planes = [base + disc * 40 * k + rng.normal(0, 4 + 8 * k, (rows, cols)) for k in range(3)]
    return np.clip(np.stack(planes, 2), 0, 255).astype(np.uint8)


def load_photo():
    """The photo as rows x cols x 3 uint8, and its name."""
    path = PHOTOS / PHOTO
    if path.exists():
        from PIL import Image

        return np.asarray(Image.open(path).convert("RGB")), PHOTO
    return synthetic_photo(), "a synthetic picture"


def photo_scale(size, photo):
    """The whole factor by which the photo is scaled up in an image of side `size`."""
    return max(1, size // (COPIES_ACROSS * max(photo.shape[:2])))


def image_chunk(size, block_info=None):
    """One chunk of the image: its pixels of the photo scaled up by nearest
    neighbour and tiled, plus noise seeded by the chunk's place. Read from
    the photo (a few hundred KB) alone: the image is never whole in memory."""
    info = block_info[None]
    (r0, r1), (c0, c1), _ = info["array-location"]
    photo, _ = load_photo()
    scale = photo_scale(size, photo)
    rows = (np.arange(r0, r1) // scale) % photo.shape[0]
    cols = (np.arange(c0, c1) // scale) % photo.shape[1]
    rng = np.random.default_rng(list(info["chunk-location"]))
    out = np.empty((r1 - r0, c1 - c0, 3), np.uint8)
    for plane in range(3):
        noisy = photo[rows[:, None], cols[None, :], plane] + NOISE * rng.standard_normal(
            (r1 - r0, c1 - c0))
        out[:, :, plane] = np.clip(np.rint(noisy), 0, 255).astype(np.uint8)
    return out


def describe_image(size):
    """What the image is made of, in a few words."""
    photo, name = load_photo()
    return f"{name} scaled {photo_scale(size, photo)} times, tiled, with noise"


def make_image(path, size, chunk):
    """The image written to a zarr store chunk by chunk by the cluster."""
    count = -(-size // chunk)
    chunks = ((chunk,) * (count - 1) + (size - chunk * (count - 1),),) * 2 + ((3,),)
    image = da.map_blocks(image_chunk, size=size, chunks=chunks, dtype=np.uint8,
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
    photo.set_title(f"the input: {describe_image(size)}\n(planes 0, 1, 2 as red, green, blue; "
                    f"1 pixel in {step})")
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
    parser.add_argument("--keep", action="store_true",
                        help="keep the zarr stores at the end (by default they are removed); "
                             "either way the demo prints where they are and their sizes")
    parser.add_argument("--picture", type=pathlib.Path,
                        default=pathlib.Path("out/python/giant_zarr.png"),
                        help="the PNG of the input beside both maps, downsampled")
    args = parser.parse_args()
    made_store_folder = not args.store.exists()
    args.store.mkdir(parents=True, exist_ok=True)
    try:
        run(args)
    finally:
        settle_stores(args.store, made_store_folder, args.keep)


def run(args):
    image_path = args.store / "image.zarr"
    anchor_path = args.store / "anchorfield.zarr"
    sheet_path = args.store / "vigorsheet.zarr"
    pixels = args.size * args.size
    print(f"{args.size} x {args.size} x 3 uint8 image, chunks {args.chunk}, {args.workers} "
          f"workers of one thread, memory limit {args.memory_limit} each", flush=True)
    photo, name = load_photo()
    missing = "" if name == PHOTO else f" (python3-skimage's {PHOTO} not found)"
    print(f"the image: {name}{missing}, {photo.shape[0]} x {photo.shape[1]}, scaled "
          f"{photo_scale(args.size, photo)} times by nearest neighbour, tiled, with noise of "
          f"deviation {NOISE}", flush=True)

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


def store_bytes(path):
    return sum(f.stat().st_size for f in path.rglob("*") if f.is_file())


def in_units(count):
    return f"{count / 2**30:.1f} GiB" if count >= 2**30 else f"{count / 2**20:.1f} MiB"


def settle_stores(folder, made_folder, keep):
    """Says which zarr stores the run left in `folder` and how large they are;
    removes them unless `keep` (and the folder too if the run made it and it
    is empty then)."""
    stores = [folder / name for name in STORES if (folder / name).exists()]
    if not stores:
        return
    sizes = [store_bytes(store) for store in stores]
    listing = ", ".join(f"{store} ({in_units(size)})" for store, size in zip(stores, sizes))
    if keep:
        print(f"kept: {listing}; {in_units(sum(sizes))} in all", flush=True)
        return
    for store in stores:
        shutil.rmtree(store)
    if made_folder and not any(folder.iterdir()):
        folder.rmdir()
    print(f"removed: {listing}; {in_units(sum(sizes))} in all (--keep keeps them)", flush=True)


# Under the guard: each worker process of the LocalCluster imports this file
# again, and would otherwise start a cluster of its own.
if __name__ == "__main__":
    main()
