"""A large image on a Dask cluster: an 8192 x 8192 mosaic of tiles as a Dask
array, its three dense maps computed chunk by chunk on a LocalCluster of 2
worker processes, with Dask's progress bar; every element is the same as one
whole-image call would give (checked here on a window of the result).

Run from the repository root, with planestat installed (README, section
Python):  python demo/dask_mosaic.py [--size 8192] [--chunk 1024] [--workers 2]
A picture of the map, downsampled, goes to out/python/mosaic_anchorfield.png.
"""

import argparse
import pathlib
import time

import dask
import dask.array as da
import numpy as np
from distributed import Client, LocalCluster, progress

import planestat
import planestat.dask as pdask

TILE = 512
# Run in each worker process as it starts: Ctrl-C in the terminal (SIGINT to
# the whole process group) then stops only this script's compute, and the
# workers live on for the next one.
KEEP_WORKERS_ON_CTRL_C = "import signal; signal.signal(signal.SIGINT, signal.SIG_IGN)"


def tile(seed, plane):
    """One 512 x 512 tile of plane `plane`: a smooth pattern with noise
    whose strength and kind depend on the tile, so the maps vary."""
    rng = np.random.default_rng(seed * 3 + plane)
    r, c = np.mgrid[0:TILE, 0:TILE]
    kind = seed % 4
    base = 128 + 50 * np.sin(r / (20 + 5 * kind)) * np.cos(c / (30 + 7 * plane))
    noise = rng.normal(0, [1.0, 6.0, 20.0, 45.0][kind] * (1 + 0.3 * plane), (TILE, TILE))
    return np.clip(base + noise, 0, 255).astype(np.uint8)


def mosaic_plane(size, plane):
    """The mosaic's plane as a Dask array: each tile made where it is needed."""
    count = size // TILE
    rows = []
    for i in range(count):
        row = [da.from_delayed(dask.delayed(tile)(i * count + j, plane), (TILE, TILE), np.uint8)
               for j in range(count)]
        rows.append(da.concatenate(row, axis=1))
    return da.concatenate(rows, axis=0)


# The levels of the two three-level maps: value, colour, what it says.
LEVELS = {
    "anchorfield": [(-1.0, "#c0392b", "-1: plane 2 textured, and the planes unlike or plane 2 far "
                                      "from a normal histogram"),
                    (0.5, "#bdbdbd", "0.5: everything else (constant windows, the border)"),
                    (1.0, "#2e6fd8", "1: plane 2 nearly flat (deviation above 0, below 2)")],
    "vigorfield": [(0.5, "#c0392b", "0.5: planes unlike, plane 2 rough and far from normal"),
                   (1.0, "#bdbdbd", "1: everything else (and the border)")],
}


def draw_map(plt, axis, figure, name, values):
    """Discrete colours and a legend for the levelled maps, a colour bar for
    vigorsheet's scores."""
    from matplotlib.colors import BoundaryNorm, ListedColormap
    from matplotlib.patches import Patch

    if name not in LEVELS:
        shown = axis.imshow(values, cmap="magma", interpolation="nearest",
                            vmin=max(float(values.min()), -1.0), vmax=1.0)
        figure.colorbar(shown, ax=axis, fraction=0.046, pad=0.04,
                        label="1 - distance where the planes are unlike, else 1")
        return
    levels = LEVELS[name]
    bounds = [-2.0] + [(a[0] + b[0]) / 2 for a, b in zip(levels, levels[1:])] + [2.0]
    axis.imshow(values, cmap=ListedColormap([colour for _, colour, _ in levels]),
                norm=BoundaryNorm(bounds, len(levels)), interpolation="nearest")
    axis.legend(handles=[Patch(color=colour, label=text) for _, colour, text in levels[::-1]],
                loc="upper center", bbox_to_anchor=(0.5, -0.01), frameon=False)


class HelpFormatter(argparse.ArgumentDefaultsHelpFormatter, argparse.RawDescriptionHelpFormatter):
    """The module's text as written, and each option's default."""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=HelpFormatter)
    parser.add_argument("--size", type=int, default=8192,
                        help="side of the square mosaic, in pixels")
    parser.add_argument("--chunk", type=int, default=1024,
                        help="side of the square chunks the map is computed in")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the LocalCluster, one thread each")
    parser.add_argument("--map", default="anchorfield",
                        choices=["anchorfield", "vigorfield", "vigorsheet"],
                        help="the map to compute and draw")
    args = parser.parse_args()

    planes = [mosaic_plane(args.size, p).rechunk(args.chunk) for p in range(3)]
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None, preload=[KEEP_WORKERS_ON_CTRL_C]) as cluster, \
            Client(cluster) as client:
        print(f"{args.size} x {args.size} mosaic, chunks {args.chunk} x {args.chunk}, "
              f"{args.workers} workers; {args.map}")
        result = getattr(pdask, args.map)(*planes, [1 / 3] * 3, 0.3)
        start = time.perf_counter()
        future = client.persist(result)
        progress(future)
        computed = future.compute()
        seconds = time.perf_counter() - start
        print(f"\n{args.map}: {seconds:.1f} s on {args.workers} workers "
              f"({args.size * args.size / seconds / 1e6:.2f} Mpixel/s)")

        # The same elements as one whole-image call, on a window across chunk edges.
        r0 = c0 = max(0, args.chunk - 300)
        window = [p[r0:r0 + 600, c0:c0 + 600].compute() for p in planes]
        whole = getattr(planestat, args.map)(*window, [1 / 3] * 3, 0.3)
        border = 10 if args.map == "vigorfield" else 5
        inner = (slice(border, -border), slice(border, -border))
        same = np.array_equal(whole[inner], computed[r0:r0 + 600, c0:c0 + 600][inner])
        print(f"a 600 x 600 window across chunk edges matches a whole-image call: {same}")

    out = pathlib.Path("out/python")
    out.mkdir(parents=True, exist_ok=True)
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    step = max(1, args.size // 1024)
    figure, axis = plt.subplots(figsize=(9, 9.8))
    draw_map(plt, axis, figure, args.map, computed[::step, ::step])
    axis.set_title(f"{args.map} of a {args.size} x {args.size} mosaic (1 pixel in {step} each way)")
    axis.axis("off")
    figure.savefig(out / f"mosaic_{args.map}.png", dpi=80, bbox_inches="tight")
    print(f"written: {out / f'mosaic_{args.map}.png'}")


# Under the guard: each worker process of the LocalCluster imports this file
# again, and would otherwise start a cluster of its own.
if __name__ == "__main__":
    main()
