"""The command line: planestat's five window functions on image files and stores.

    planestat anchorfield IMAGE OUTPUT --weights 0.3 0.5 0.2 --threshold 0.6
    planestat moodcull IMAGE POINTS OUTPUT --weights 0.3 0.5 0.2 --threshold 0.9
    python -m planestat --help

IMAGE is a PNG, JPEG or TIFF file, a .npy file or a zarr store (M x N x 3, or
3 x M x N: three planes). The work runs on Dask in chunks (planestat.dask),
every result bit-identical to one whole-image call. Exit status: 0 done, 1 bad
input (the library's message on stderr), 2 bad usage, 130 stopped by Ctrl-C.
An output is written under a temporary name beside it and renamed when
complete; a run that fails or is stopped removes it.
"""

import argparse
import concurrent.futures
import contextlib
import os
import pathlib
import shutil
import sys

import numpy as np

MAPS = ("anchorfield", "vigorfield", "vigorsheet")
CLASSIFIERS = ("stillcull", "moodcull")
MAP_OUTPUTS = (".zarr", ".tif", ".tiff", ".npy", ".png")
FLAG_OUTPUTS = (".zarr", ".npy", ".csv")
IMAGE_FILES = (".png", ".jpg", ".jpeg", ".tif", ".tiff", ".npy")


def ignore_ctrl_c():
    """Run in each worker process of the command's local cluster (on its
    main thread): the terminal's Ctrl-C then stops this command, which closes
    the cluster, and does not kill the workers under it."""
    import signal

    signal.signal(signal.SIGINT, signal.SIG_IGN)

# The levels of the three-level maps in a picture: value, colour, meaning.
LEVELS = {
    "anchorfield": [(-1.0, "#c0392b", "-1: plane 2 textured, and the planes unlike or plane 2 "
                                      "far from a normal histogram"),
                    (0.5, "#bdbdbd", "0.5: everything else (constant windows, the border)"),
                    (1.0, "#2e6fd8", "1: plane 2 nearly flat (deviation above 0, below 2)")],
    "vigorfield": [(0.5, "#c0392b", "0.5: planes unlike, plane 2 rough and far from normal"),
                   (1.0, "#bdbdbd", "1: everything else (and the border)")],
}


class BadInput(Exception):
    """Input the command cannot use: reported with exit status 1."""


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be a positive integer, not {text}")
    return value


def parser():
    top = argparse.ArgumentParser(
        prog="planestat", description="Run one of planestat's window functions on an image "
        "file or store, in chunks on Dask; every result equals one whole-image call.",
        epilog="Exit status: 0 done, 1 bad input, 2 bad usage, 130 stopped by Ctrl-C. "
        "Outputs are written under a temporary name and renamed when complete.")
    commands = top.add_subparsers(dest="function", required=True, metavar="FUNCTION")
    top.commands = {}
    for name in MAPS + CLASSIFIERS:
        is_map = name in MAPS
        command = commands.add_parser(
            name, formatter_class=argparse.ArgumentDefaultsHelpFormatter,
            help=("map of every pixel" if is_map else "flags of points") + f" ({name})",
            description=f"planestat.{name} of an image" + ("" if is_map else " at points")
            + "; see help(planestat." + name + ") for what it computes.")
        top.commands[name] = command
        command.add_argument("image", metavar="IMAGE",
                             help="PNG, JPEG, TIFF or .npy file, or a zarr store: M x N x 3 "
                                  "(or 3 x M x N, three planes), uint8 or float64 grey levels")
        if not is_map:
            command.add_argument("points", metavar="POINTS",
                                 help="(n, 2) points [x, y] (zero-based column, row): .npy, "
                                      "or .csv with two numbers a line (a header line may "
                                      "come first)")
        outputs = MAP_OUTPUTS if is_map else FLAG_OUTPUTS
        command.add_argument("output", metavar="OUTPUT",
                             help=("the map" if is_map else "the n flags") + ": "
                             + ", ".join(outputs) + (" (a picture with a legend)" if is_map
                                                     else ""))
        if name != "stillcull":
            command.add_argument("--weights", type=float, nargs=3, metavar="W",
                                 default=[1 / 3, 1 / 3, 1 / 3],
                                 help="weights of the similarities of planes (0, 1), (0, 2) "
                                      "and (1, 2) (default: 1/3 1/3 1/3)%(default).0s")
        command.add_argument("--threshold", type=float, required=True, default=argparse.SUPPRESS,
                             help="the lowest score that counts as alike" if name != "stillcull"
                             else "stillcull's threshold")
        command.add_argument("--threads", type=positive, default=None,
                             help="threads (or worker processes) to run on; default: "
                                  "PLANESTAT_THREADS, else every core%(default).0s")
        command.add_argument("--chunks", type=positive, default=1024,
                             help="side of the square chunks each task computes")
        command.add_argument("--scheduler", default="threads",
                             help="'threads' (this process), 'processes' (a local cluster of "
                                  "one-thread worker processes) or the ADDRESS of a Dask "
                                  "scheduler (tcp://host:8786)")
        if name in ("anchorfield", "vigorfield"):
            command.add_argument("--out-dtype", choices=["float64", "float32", "int8"],
                                 default="float64",
                                 help="stored form of the map: int8 holds twice each value")
        command.add_argument("--quiet", action="store_true",
                             help="no progress bar on stderr")
    return top


# --- Reading -------------------------------------------------------------------------


def read_image(path, in_process):
    """The image as a zarr, NumPy or memory-mapped array, and its channel axis.
    `in_process`: the tasks run in this process (a TIFF may then stay on disk)."""
    path = pathlib.Path(path)
    suffix = path.suffix.lower()
    if not path.exists():
        raise BadInput(f"IMAGE {path}: no such file or zarr store")
    try:
        if path.is_dir():
            image = open_zarr(path)
        elif suffix == ".npy":
            image = np.load(path, mmap_mode="r")
        elif suffix in (".tif", ".tiff"):
            image = read_tiff(path, in_process)
        elif suffix in (".png", ".jpg", ".jpeg"):
            from PIL import Image

            with Image.open(path) as picture:
                image = np.asarray(picture.convert("RGB"))
        else:
            raise BadInput(f"IMAGE {path}: not a PNG, JPEG, TIFF, .npy file or zarr store")
    except BadInput:
        raise
    except Exception as error:  # the reader's own words: a damaged or foreign file
        raise BadInput(f"IMAGE {path}: cannot be read ({type(error).__name__}: {error})") \
            from None
    shape = tuple(image.shape)
    if len(shape) == 3 and shape[2] == 3:
        return image, -1
    if len(shape) == 3 and shape[0] == 3:
        return image, 0
    raise BadInput(f"IMAGE {path}: an image of shape {shape}, not M x N x 3 or 3 x M x N")


def open_zarr(path):
    import zarr

    opened = zarr.open(str(path), mode="r")
    if isinstance(opened, zarr.Array):
        return opened
    arrays = list(opened.arrays())
    if len(arrays) == 1:
        return arrays[0][1]
    raise BadInput(f"IMAGE {path}: a zarr group of {len(arrays)} arrays; give the path of "
                   "the image's array inside it")


def read_tiff(path, in_process):
    import tifffile

    if in_process:  # read by region through tifffile's zarr store
        import zarr

        return zarr.open(tifffile.imread(str(path), aszarr=True), mode="r")
    return tifffile.imread(str(path))  # its store cannot travel to other processes


def read_points(path):
    path = pathlib.Path(path)
    if not path.is_file():
        raise BadInput(f"POINTS {path}: no such file")
    try:
        if path.suffix.lower() == ".npy":
            return np.load(path)
        if path.suffix.lower() == ".csv":
            try:
                return np.loadtxt(path, delimiter=",", ndmin=2)
            except ValueError:
                return np.loadtxt(path, delimiter=",", ndmin=2, skiprows=1)
    except Exception as error:
        raise BadInput(f"POINTS {path}: cannot be read ({type(error).__name__}: {error})") \
            from None
    raise BadInput(f"POINTS {path}: not a .npy or .csv file")


# --- Running -------------------------------------------------------------------------


@contextlib.contextmanager
def scheduler(name, threads, quiet):
    """Yields a function that computes a Dask collection on the chosen
    scheduler, with a progress bar on stderr unless quiet."""
    import dask

    if name == "threads":
        from dask.diagnostics import ProgressBar

        pool = concurrent.futures.ThreadPoolExecutor(threads)
        try:
            def run(collection):
                bar = contextlib.nullcontext() if quiet else ProgressBar(out=sys.stderr)
                with bar, dask.config.set(pool=pool, scheduler="threads"):
                    return dask.compute(collection)[0]
            yield run
        finally:
            # No task is left writing once the command has stopped.
            pool.shutdown(wait=True, cancel_futures=True)
        return

    from distributed import Client, LocalCluster, progress

    with contextlib.ExitStack() as stack:
        if name == "processes":
            import warnings

            # The port of the cluster's web server is not this command's business.
            warnings.filterwarnings("ignore", message="Port .* is already in use")
            cluster = stack.enter_context(LocalCluster(
                n_workers=threads, threads_per_worker=1, processes=True,
                dashboard_address=None))
            client = stack.enter_context(Client(cluster))
            client.run(ignore_ctrl_c)
        else:
            try:
                client = stack.enter_context(Client(name, timeout="10s"))
            except OSError as error:
                raise BadInput(f"--scheduler {name}: no Dask scheduler there ({error})") \
                    from None

        def run(collection):
            future = client.compute(collection)
            try:
                if not quiet:
                    with contextlib.redirect_stdout(sys.stderr):
                        progress(future)
                return future.result()
            finally:
                client.cancel(future)  # released on Ctrl-C too: no task left writing
        yield run


def compute_result(args, run, in_process, threads):
    import planestat.dask as pdask

    image, axis = read_image(args.image, in_process)
    rows = image.shape[0] if axis == -1 else image.shape[1]
    cols = image.shape[1] if axis == -1 else image.shape[2]
    chunks = (min(args.chunks, rows), min(args.chunks, cols))
    one_chunk = chunks == (rows, cols)
    # One chunk: one task, which then uses every thread itself.
    options = {"channel_axis": axis, "chunks": chunks, "threads": threads if one_chunk else 1,
               "min_chunk": 0}
    name = args.function
    if name in MAPS:
        if name != "vigorsheet":
            options["out_dtype"] = np.dtype(args.out_dtype)
        return getattr(pdask, name)(image, args.weights, args.threshold, **options)
    points = read_points(args.points)
    if name == "stillcull":
        return pdask.stillcull(points, image, args.threshold, **options)
    return pdask.moodcull(points, image, args.weights, args.threshold, **options)


def temporary_beside(output):
    return output.with_name(f".{output.stem}.partial-{os.getpid()}{output.suffix}")


def remove(path):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path, ignore_errors=True)
    elif path.exists() or path.is_symlink():
        path.unlink()


def write(result, output, temporary, run, in_process, name):
    """The result written to `temporary` in OUTPUT's format."""
    suffix = output.suffix.lower()
    if suffix == ".zarr":
        run(result.to_zarr(str(temporary), compute=False))
    elif suffix == ".npy" and in_process:
        stored = np.lib.format.open_memmap(temporary, mode="w+", dtype=result.dtype,
                                           shape=result.shape)
        run(result.store(stored, lock=False, compute=False))
        stored.flush()
        del stored
    else:
        values = run(result)
        if suffix == ".npy":
            with open(temporary, "wb") as out:
                np.save(out, values)
        elif suffix == ".csv":
            np.savetxt(temporary, values, fmt="%.17g")
        elif suffix in (".tif", ".tiff"):
            import tifffile

            tifffile.imwrite(temporary, values)
        else:
            draw(values, name, temporary, output.name)


def draw(values, name, path, title):
    """A picture of the map with a legend (levels) or a colour bar (scores)."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.colors import BoundaryNorm, ListedColormap
    from matplotlib.patches import Patch

    if values.dtype == np.int8:
        values = values / 2.0
    step = max(1, -(-max(values.shape) // 1024))
    shown = values[::step, ::step]
    figure, axis = plt.subplots(figsize=(9, 9.8))
    if name in LEVELS:
        levels = LEVELS[name]
        bounds = [-2.0] + [(a[0] + b[0]) / 2 for a, b in zip(levels, levels[1:])] + [2.0]
        axis.imshow(shown, cmap=ListedColormap([colour for _, colour, _ in levels]),
                    norm=BoundaryNorm(bounds, len(levels)), interpolation="nearest")
        axis.legend(handles=[Patch(color=colour, label=text) for _, colour, text in levels[::-1]],
                    loc="upper center", bbox_to_anchor=(0.5, -0.01), frameon=False)
    else:
        image = axis.imshow(shown, cmap="magma", interpolation="nearest",
                            vmin=max(float(shown.min()), -1.0), vmax=1.0)
        figure.colorbar(image, ax=axis, fraction=0.046, pad=0.04,
                        label="1 - distance where the planes are unlike, else 1")
    every = f" (1 pixel in {step} each way)" if step > 1 else ""
    axis.set_title(f"{name} of {title}{every}")
    axis.axis("off")
    figure.savefig(path, format="png", dpi=80, bbox_inches="tight")
    plt.close(figure)


def main(argv=None):
    top = parser()
    args = top.parse_args(argv)
    output = pathlib.Path(args.output)
    allowed = MAP_OUTPUTS if args.function in MAPS else FLAG_OUTPUTS
    usage = top.commands[args.function]
    if output.suffix.lower() not in allowed:
        usage.error(f"OUTPUT {output}: {args.function} writes " + ", ".join(allowed))
    if args.scheduler not in ("threads", "processes") and "://" not in args.scheduler:
        usage.error(f"--scheduler {args.scheduler}: 'threads', 'processes' or an address "
                    "such as tcp://host:8786")
    if not output.parent.is_dir():
        return fail(args, f"OUTPUT {output}: no folder {output.parent}")
    import planestat

    threads = args.threads or planestat.default_thread_count()
    in_process = args.scheduler == "threads"
    temporary = temporary_beside(output)
    try:
        with scheduler(args.scheduler, threads, args.quiet) as run:
            result = compute_result(args, run, in_process, threads)
            write(result, output, temporary, run, in_process, args.function)
        if output.is_dir() and not output.is_symlink():
            shutil.rmtree(output)
        os.replace(temporary, output)
    except KeyboardInterrupt:
        remove(temporary)
        print(f"planestat {args.function}: stopped; no output written", file=sys.stderr)
        return 130
    except BadInput as error:
        remove(temporary)
        return fail(args, str(error))
    except (TypeError, ValueError, OSError) as error:
        remove(temporary)
        return fail(args, str(error))
    except BaseException:
        remove(temporary)
        raise
    return 0


def fail(args, message):
    print(f"planestat {args.function}: {message}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
