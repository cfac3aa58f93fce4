"""The command line: planestat's window functions of an image, on image files and stores.

    planestat anchorfield IMAGE OUTPUT --weights 0.3 0.5 0.2 --threshold 0.6
    planestat moodcull IMAGE POINTS OUTPUT --weights 0.3 0.5 0.2 --threshold 0.9
    python -m planestat --help

IMAGE is a PNG, JPEG or TIFF file, a .npy file or a zarr store (M x N x 3, or
3 x M x N: three planes). The work runs on Dask in chunks (planestat.dask),
every result bit-identical to one whole-image call. Exit status: 0 done, 1 bad
input or an output that cannot be written (one line on stderr), 2 bad usage,
130 stopped by Ctrl-C, 143 by SIGTERM, 129 by SIGHUP. An output is written
under a temporary name beside it and renamed when complete; a run that fails
or is stopped removes it. An existing OUTPUT is replaced only with --overwrite.

The functions and their options come from the core's call table
(planestat._planestat.calls): a subcommand for each map and classifier, in the
table's order, taking POINTS, --weights or --out-dtype where its row does.
"""

import argparse
import concurrent.futures
import contextlib
import errno
import logging
import os
import pathlib
import re
import shutil
import signal
import sys
import threading
import typing

import numpy as np

MAP_OUTPUTS = (".zarr", ".tif", ".tiff", ".npy", ".png")
FLAG_OUTPUTS = (".zarr", ".npy", ".csv")
IMAGE_FILES = (".png", ".jpg", ".jpeg", ".tif", ".tiff", ".npy")


class Family(typing.NamedTuple):
    """How the command writes the result of a family of the call table."""

    outputs: tuple  # the formats of OUTPUT
    summary: str  # the subcommand's line in the list of functions
    result: str  # what OUTPUT holds
    picture: str  # words on a picture among the formats


# The families of rows that take an image; the others (contours) are no command.
FAMILIES = {
    "map": Family(MAP_OUTPUTS, "map of every pixel", "the map", " (a picture with a legend)"),
    "classifier": Family(FLAG_OUTPUTS, "flags of points", "the n flags", ""),
}


def command_rows():
    """The call table's rows the command runs, by name, in the table's order:
    read at each call, so that the parser always has the table's rows."""
    from planestat import _planestat

    return {name: row for name, row in _planestat.calls.items() if row["family"] in FAMILIES}


# Signals that stop the command as Ctrl-C does, and its exit status for each.
STOP_SIGNALS = {getattr(signal, name): status for name, status in
                (("SIGINT", 130), ("SIGTERM", 143), ("SIGHUP", 129)) if hasattr(signal, name)}
# How long a stopped run may take to close its local cluster before its
# processes are killed.
STOP_GRACE_SECONDS = 20
# The ones a terminal sends to its whole process group, the workers too.
GROUP_SIGNALS = {s for s in STOP_SIGNALS if s != getattr(signal, "SIGTERM", None)}


def ignore_ctrl_c():
    """Run in each worker process of the command's local cluster (on its
    main thread): the terminal's Ctrl-C (or hangup) then stops this command,
    which closes the cluster, and does not kill the workers under it."""
    for signum in GROUP_SIGNALS:
        signal.signal(signum, signal.SIG_IGN)


# The levels of the three-level maps in a picture: value, colour, meaning.
# A map without levels is drawn on a continuous colour scale (SCALES).
LEVELS = {
    "anchorfield": [(-1.0, "#c0392b", "-1: plane 2 textured, and the planes unlike or plane 2 "
                                      "far from a normal histogram"),
                    (0.5, "#bdbdbd", "0.5: everything else (constant windows, the border)"),
                    (1.0, "#2e6fd8", "1: plane 2 nearly flat (deviation above 0, below 2)")],
    "vigorfield": [(0.5, "#c0392b", "0.5: planes unlike, plane 2 rough and far from normal"),
                   (1.0, "#bdbdbd", "1: everything else (and the border)")],
}

# The colour bar of a map of scores: its words, its lowest value shown (the
# map's own lowest when higher) and its highest. A map with neither levels nor
# an entry here is shown from its own lowest to its own highest value.
SCALES = {
    "vigorsheet": ("1 - distance where the planes are unlike, else 1", -1.0, 1.0),
}


class BadInput(Exception):
    """Input the command cannot use: reported with exit status 1."""


class Stopped(KeyboardInterrupt):
    """SIGINT, SIGTERM or SIGHUP: the command stops as on Ctrl-C (a
    KeyboardInterrupt, which Dask and its schedulers already unwind from)."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


# A value of --threshold or --weights that argparse would take for an option:
# a negative number (-0.5, -1e3, -.5) or a non-finite word (-inf, -nan).
NEGATIVE_NUMBER = re.compile(r"^-(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$|^-(inf|infinity|nan)$",
                             re.IGNORECASE)


class Parser(argparse.ArgumentParser):
    """argparse takes only plain negative numbers (-1, -0.5) for values; here
    -1e3, -inf and -nan are values too (no option of the command looks like
    them)."""

    def __init__(self, *arguments, **options):
        super().__init__(*arguments, **options)
        self._negative_number_matcher = NEGATIVE_NUMBER


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be a positive integer, not {text}")
    return value


def parser():
    top = Parser(
        prog="planestat", description="Run one of planestat's window functions on an image "
        "file or store, in chunks on Dask; every result equals one whole-image call.",
        epilog="Exit status: 0 done, 1 bad input or an output that cannot be written, 2 bad "
        "usage (an existing OUTPUT without --overwrite, an OUTPUT that is an input), 130 "
        "stopped by Ctrl-C, 143 by SIGTERM, 129 by SIGHUP. Outputs are written under a "
        "temporary name and renamed when complete.")
    commands = top.add_subparsers(dest="function", required=True, metavar="FUNCTION",
                                  parser_class=Parser)
    top.commands = {}
    for name, row in command_rows().items():
        top.commands[name] = add_command(commands, name, row)
    return top


def add_command(commands, name, row):
    """The subcommand of one row of the call table, its options those the
    row's image form takes."""
    family = FAMILIES[row["family"]]
    takes = row["image_parameters"]
    command = commands.add_parser(
        name, formatter_class=argparse.ArgumentDefaultsHelpFormatter,
        help=f"{family.summary} ({name})",
        description=f"planestat.{name} of an image" + (" at points" if "points" in takes else "")
        + "; see help(planestat." + name + ") for what it computes.")
    command.set_defaults(row=row)
    command.add_argument("image", metavar="IMAGE",
                         help="PNG, JPEG, TIFF or .npy file, or a zarr store: M x N x 3 "
                              "(or 3 x M x N, three planes) of grey levels, read in the "
                              "file's own dtype (a 16-bit PNG as uint16); a grey PNG or "
                              "JPEG is taken as three equal planes")
    if "points" in takes:
        command.add_argument("points", metavar="POINTS",
                             help="(n, 2) points [x, y] (zero-based column, row): .npy, "
                                  "or .csv with two numbers a line, x,y (a header line of "
                                  "names, not numbers, may come first)")
    command.add_argument("output", metavar="OUTPUT",
                         help=f"{family.result}: " + ", ".join(family.outputs)
                         + family.picture
                         + "; not an existing file or store unless --overwrite is given")
    if "weights" in takes:
        command.add_argument("--weights", type=float, nargs=3, metavar="W",
                             default=[1 / 3, 1 / 3, 1 / 3],
                             help="weights of the similarities of planes (0, 1), (0, 2) "
                                  "and (1, 2) (default: 1/3 1/3 1/3)%(default).0s")
    # With weights the threshold is one on the weighted score of likeness.
    command.add_argument("--threshold", type=float, required=True, default=argparse.SUPPRESS,
                         help="the lowest score that counts as alike" if "weights" in takes
                         else f"{name}'s threshold")
    command.add_argument("--threads", type=positive, default=None,
                         help="threads (or worker processes) to run on; default: "
                              "PLANESTAT_THREADS, else every core%(default).0s")
    command.add_argument("--chunks", type=positive, default=1024,
                         help="side of the square chunks each task computes")
    command.add_argument("--scheduler", default="threads",
                         help="'threads' (this process), 'processes' (a local cluster of "
                              "one-thread worker processes) or the ADDRESS of a Dask "
                              "scheduler (tcp://host:8786)")
    dtypes = row["output_dtypes"]
    if len(dtypes) > 1:
        command.add_argument("--out-dtype", choices=list(dtypes), default=dtypes[0],
                             help="stored form of the map"
                             + (": int8 holds twice each value" if "int8" in dtypes else ""))
    command.add_argument("--overwrite", action="store_true",
                         help="replace an existing OUTPUT (without it an existing OUTPUT "
                              "is refused, exit status 2)")
    command.add_argument("--quiet", action="store_true", help="no progress bar on stderr")
    return command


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
            image = read_picture(path)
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


# 16-bit colour PNGs: Pillow decodes them to 8-bit RGB(A) keeping each
# sample's high byte. Decoded again with the little-endian raw mode of the same
# size (same unfiltering), the unpacker keeps the low bytes instead.
HIGH_AND_LOW_BYTES = {"RGB;16B": ("RGB;16B", "RGB;16L"), "RGBA;16B": ("RGBA;16B", "RGBA;16L")}


def read_picture(path):
    """A PNG or JPEG as M x N x 3 grey levels at the file's own bit depth:
    8-bit files as uint8 (a grey, palette or alpha picture as Pillow's RGB:
    a grey one as three equal planes), 16-bit PNGs as uint16."""
    from PIL import Image

    with Image.open(path) as picture:
        rawmode = png_raw_mode(picture)
        if rawmode is None or ";16" not in rawmode:
            return np.asarray(picture.convert("RGB"))
        if picture.mode.startswith("I"):  # 16-bit grey: Pillow keeps the values
            return three_planes(np.asarray(picture).astype(np.uint16))
    if rawmode in HIGH_AND_LOW_BYTES:
        high, low = (decoded_as(path, mode).astype(np.uint16)
                     for mode in HIGH_AND_LOW_BYTES[rawmode])
        return (high << 8 | low)[:, :, :3]  # no alpha, as in Pillow's RGB
    if rawmode == "LA;16B":  # as 8-bit RGBA: grey high, grey low, alpha high, alpha low
        samples = decoded_as(path, "RGBA").astype(np.uint16)
        return three_planes(samples[:, :, 0] << 8 | samples[:, :, 1])
    raise BadInput(f"IMAGE {path}: a 16-bit PNG of a kind not read here (Pillow's raw mode "
                   f"{rawmode}); save it as 16-bit grey or RGB, or as TIFF")


def png_raw_mode(picture):
    """The raw mode of a PNG's samples (as 'RGB;16B'); None for other files."""
    if picture.format != "PNG" or len(picture.tile) != 1:
        return None
    arguments = picture.tile[0][3]
    return arguments if isinstance(arguments, str) else arguments[0]


def decoded_as(path, rawmode):
    """A PNG's pixels with its samples unpacked as `rawmode`."""
    from PIL import Image

    with Image.open(path) as picture:
        name, box, offset, _ = picture.tile[0]
        picture.tile = [(name, box, offset, rawmode)]
        return np.asarray(picture)


def three_planes(grey):
    """A grey picture as an M x N x 3 image whose three channels are the grey
    plane itself (a view with a channel step of 0, read where it lies)."""
    return np.broadcast_to(grey[:, :, np.newaxis], (*grey.shape, 3))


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
            with open(path, encoding="utf-8") as text:
                return points_of_csv(text, path)
    except BadInput:
        raise
    except Exception as error:
        raise BadInput(f"POINTS {path}: cannot be read ({type(error).__name__}: {error})") \
            from None
    raise BadInput(f"POINTS {path}: not a .npy or .csv file")


def points_of_csv(lines, path):
    """The (n, 2) points of CSV lines x,y. Blank lines and '#' comments are
    skipped; the first line may be a header, when none of its fields could be
    a number (a field starting with a digit, sign or point is a malformed
    number, not a name). Any other line that is not two numbers is refused."""
    points = []
    first = True
    for number, line in enumerate(lines, start=1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [field.strip() for field in line.split(",")]
        if first and not any(looks_numeric(field) for field in fields):
            first = False
            continue
        first = False
        if len(fields) != 2:
            raise BadInput(f"POINTS {path}: line {number} has {len(fields)} field"
                           f"{'s' if len(fields) != 1 else ''}, not 2 numbers x,y: {line!r}")
        points.append([csv_number(field, number, path) for field in fields])
    return np.array(points, dtype=np.float64).reshape(-1, 2)


def looks_numeric(field):
    return field[:1] in tuple("0123456789+-.") or parses_as_number(field)


def parses_as_number(field):
    try:
        float(field)
    except ValueError:
        return False
    return "_" not in field  # Python's float takes 1_000; a CSV number has no underscore


def csv_number(field, number, path):
    if not parses_as_number(field):
        raise BadInput(f"POINTS {path}: line {number}: {field!r} is not a number")
    return float(field)


# --- Running -------------------------------------------------------------------------


@contextlib.contextmanager
def scheduler(name, threads, quiet, starting=contextlib.nullcontext):
    """Yields a function that computes a Dask collection on the chosen
    scheduler, with a progress bar on stderr unless quiet. `starting()`
    wraps the start of a cluster."""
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
            with starting():
                cluster = stack.enter_context(LocalCluster(
                    n_workers=threads, threads_per_worker=1, processes=True,
                    # A worker's notes on a cluster closed mid-run (closed
                    # connections, an unknown worker) are not the user's
                    # business: errors of the work reach this command.
                    dashboard_address=None, silence_logs=logging.CRITICAL))
                client = stack.enter_context(Client(cluster))
                client.run(ignore_ctrl_c)
        else:
            try:
                with starting():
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
    if len(args.row["output_dtypes"]) > 1:
        options["out_dtype"] = np.dtype(args.out_dtype)
    arguments = image_form_arguments(args.row["image_parameters"], args, image)
    return getattr(pdask, args.function)(*arguments, **options)


def image_form_arguments(parameters, args, image):
    """The arguments of a function's image form, by position in the order of
    its keywords: the points, weights and threshold given, and the image for
    any other (the image, or the one plane a function reads, which its image
    form takes from the image's channels)."""
    given = {"points": lambda: read_points(args.points), "weights": lambda: args.weights,
             "threshold": lambda: args.threshold}
    return [given[parameter]() if parameter in given else image for parameter in parameters]


def temporary_beside(output, kind="partial"):
    return output.with_name(f".{output.stem}.{kind}-{os.getpid()}{output.suffix}")


def remove(path):
    if is_store(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.lexists(path):
        with contextlib.suppress(FileNotFoundError):
            path.unlink()


def claim(temporary, output):
    """The temporary name taken before any work: a folder that cannot be
    written in (read-only, no permission) is reported now, as an OSError
    naming it, not after the computation (zarr would report a missing key)."""
    remove(temporary)  # a stale one of an earlier process of this number
    if output.suffix.lower() == ".zarr":
        os.mkdir(temporary)
    else:
        open(temporary, "xb").close()


def write(result, output, temporary, run, in_process, name, title):
    """The result written to `temporary` in OUTPUT's format."""
    suffix = output.suffix.lower()
    if suffix == ".zarr":
        import zarr

        # zarr's DirectoryStore raises the OSError of a failed write (a full
        # disk); the store of a bare path would turn it into a KeyError.
        run(result.to_zarr(zarr.DirectoryStore(str(temporary)), compute=False))
    elif suffix == ".npy" and in_process:
        stored = reserved_npy(temporary, result.dtype, result.shape)
        run(result.store(stored, lock=False, compute=False))
        if isinstance(stored, np.memmap):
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
            draw(values, name, temporary, title)


def reserved_npy(path, dtype, shape):
    """A .npy file of `shape` to be written in place through a memory map,
    its blocks reserved before the map is made: a full disk then raises an
    OSError here, where a write into the map would kill the command (SIGBUS)."""
    header = {"descr": np.lib.format.dtype_to_descr(np.dtype(dtype)), "fortran_order": False,
              "shape": tuple(shape)}
    size = int(np.prod(shape)) * np.dtype(dtype).itemsize
    with open(path, "wb") as out:
        np.lib.format.write_array_header_1_0(out, header)
        offset = out.tell()
        if size and hasattr(os, "posix_fallocate"):
            os.posix_fallocate(out.fileno(), offset, size)
        else:
            out.truncate(offset + size)
    if not size:  # nothing to write: the header is the whole file
        return np.empty(shape, dtype)
    return np.memmap(path, dtype=dtype, mode="r+", offset=offset, shape=tuple(shape))


def put_in_place(temporary, output):
    """The finished temporary renamed to OUTPUT. A file replaces a file in
    one rename; an existing store (a directory) cannot be, so it is moved
    aside first, put back if the new one cannot take its name, and removed
    only once the new one has it."""
    if not os.path.lexists(output) or not (is_store(output) or is_store(temporary)):
        os.replace(temporary, output)
        return
    aside = temporary_beside(output, "old")
    remove(aside)
    try:
        os.rename(output, aside)
    except OSError as error:
        raise BadInput(f"OUTPUT {output}: the existing one cannot be moved aside to "
                       f"{aside.name} ({error.strerror})") from None
    try:
        os.rename(temporary, output)
    except BaseException as failure:
        try:
            os.rename(aside, output)
        except OSError as error:
            raise BadInput(f"OUTPUT {output}: cannot be replaced, and the earlier one cannot "
                           f"be put back: it is kept as {aside} ({error.strerror})") from None
        if isinstance(failure, OSError):
            raise BadInput(f"OUTPUT {output}: cannot be replaced ({failure.strerror}); the "
                           "earlier one is kept") from None
        raise
    remove(aside)


def is_store(path):
    return path.is_dir() and not path.is_symlink()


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
        label, lowest, highest = SCALES.get(name, (name, -np.inf, None))
        image = axis.imshow(shown, cmap="magma", interpolation="nearest",
                            vmin=max(float(shown.min()), lowest),
                            vmax=float(shown.max()) if highest is None else highest)
        figure.colorbar(image, ax=axis, fraction=0.046, pad=0.04, label=label)
    every = f" (1 pixel in {step} each way)" if step > 1 else ""
    axis.set_title(f"{name} of {title}{every}")
    axis.axis("off")
    figure.savefig(path, format="png", dpi=80, bbox_inches="tight")
    plt.close(figure)


# Errors of the file system that are the output's whatever file they name.
OUTPUT_ERRORS = {errno.ENOSPC, errno.EDQUOT, errno.EFBIG, errno.EROFS}


def os_error_message(error, output, temporary):
    """One line for an OSError of the run: the output's, when it names the
    temporary output or is a full disk, a read-only folder or the like."""
    reason = error.strerror or str(error)
    written = os.path.abspath(temporary)
    about_output = error.filename is not None and \
        os.path.abspath(os.fsdecode(error.filename)).startswith(written)
    if error.errno in OUTPUT_ERRORS or about_output:
        return f"OUTPUT {output}: cannot be written ({reason})"
    return f"{os.fsdecode(error.filename)}: {reason}" if error.filename else reason


def input_of_output(args, output):
    """A line on the input (IMAGE or POINTS) that OUTPUT is, contains or lies
    inside, through any symlink or hard link; None when there is none."""
    target = output.resolve()
    for role in ("image", "points"):
        name = getattr(args, role, None)
        if name is None or not os.path.lexists(name):
            continue
        source = pathlib.Path(name).resolve()
        how = ("is" if target == source else "lies inside" if source in target.parents
               else "contains" if target in source.parents else None)
        if how is None:
            with contextlib.suppress(OSError):
                if os.path.samefile(output, name):
                    how = "is (a link to)"
        if how is not None:
            return f"OUTPUT {output} {how} the input {role.upper()} {name}; write it elsewhere"
    return None


class StopSignals:
    """SIGINT, SIGTERM and SIGHUP stop the command as Ctrl-C does: the first
    raises Stopped in the main thread; later ones are ignored, so that the
    cleanup is not cut short and the command never ends by a signal. While
    `held()` (the final renames) a signal waits until they are done. A signal
    ignored when the command starts (nohup, a background job) stays ignored.
    ends_process: on leaving, the signals are ignored instead of given their
    former handlers (see command)."""

    def __init__(self, ends_process=False):
        self.ends_process = ends_process
        self.received = None
        self.holding = False
        self.saved = {}
        # Called (with the signal's number) should the stop not be over after
        # STOP_GRACE_SECONDS.
        self.overdue = None
        self.overdue_timed = False

    def __enter__(self):
        if threading.current_thread() is threading.main_thread():
            for signum in STOP_SIGNALS:
                if signal.getsignal(signum) is not signal.SIG_IGN:
                    self.saved[signum] = signal.signal(signum, self.handle)
            self.unraisable = sys.unraisablehook
            sys.unraisablehook = self.swallowed
        return self

    def __exit__(self, *exception):
        for signum, handler in self.saved.items():
            signal.signal(signum, signal.SIG_IGN if self.ends_process else handler)
        if self.saved:
            sys.unraisablehook = self.unraisable

    def swallowed(self, unraisable):
        """A signal handler's exception raised inside a callback whose
        exceptions Python only reports (a garbage collector's callback, a
        __del__) would be lost and the run go on: the signal is sent again
        a moment later, to be taken once that callback has returned (and sent
        again should another such callback swallow it)."""
        if isinstance(unraisable.exc_value, Stopped):
            self.received = None
            again = threading.Timer(0.05, os.kill, (os.getpid(), unraisable.exc_value.signum))
            again.daemon = True
            again.start()
            return
        self.unraisable(unraisable)

    def handle(self, signum, frame):
        if self.received is not None:
            return
        self.received = signum
        quiet_cluster()
        if self.overdue is not None and not self.overdue_timed:
            self.overdue_timed = True
            timer = threading.Timer(STOP_GRACE_SECONDS, self.overdue, (signum,))
            timer.daemon = True
            timer.start()
        if not self.holding:
            raise Stopped(signum)

    @contextlib.contextmanager
    def starting(self):
        """A cluster's start, which a signal must not cut short (Python's exit
        would close the half-started cluster with tracebacks): a stop signal
        waits until it is up. The terminal's signals are blocked meanwhile, so
        that the worker processes started then inherit them blocked: Ctrl-C
        or a hangup sent to the whole group stops this command alone, which
        closes the cluster."""
        with self.held():
            block = getattr(signal, "pthread_sigmask", None) if self.saved else None
            if block:
                # Started now, from this thread: it unblocks the signals of
                # the thread that first starts it, which would pass them on.
                start_quiet_resource_tracker()
            before = block(signal.SIG_BLOCK, GROUP_SIGNALS) if block else None
            try:
                yield
            finally:
                if block:
                    block(signal.SIG_SETMASK, before)

    @contextlib.contextmanager
    def held(self):
        self.holding = True
        try:
            yield
        finally:
            self.holding = False
        if self.received is not None:
            raise Stopped(self.received)


def quiet_cluster():
    """A stopped command says so in one line: the closing words of a local
    cluster cut short (asyncio's 'Task was destroyed but it is pending!',
    distributed's notes on closed connections) are not the user's business."""
    for name in ("asyncio", "distributed", "tornado"):
        logging.getLogger(name).setLevel(logging.CRITICAL + 1)


def command():
    """The planestat command (also python -m planestat): main() in a process
    of its own, whose stop signals stay handled until it has exited. Once the
    run is over they are ignored rather than given back to Python, which at
    its exit would reset them to their defaults: a Ctrl-C just as the run
    ends would then end the command by the signal, its status lost."""
    return main(ends_process=True)


def main(argv=None, ends_process=False):
    """The command line on argv (sys.argv's by default); returns the exit
    status. ends_process: the process ends with this call (see command)."""
    top = parser()
    args = top.parse_args(argv)
    output = pathlib.Path(args.output)
    allowed = FAMILIES[args.row["family"]].outputs
    usage = top.commands[args.function]
    if output.suffix.lower() not in allowed:
        usage.error(f"OUTPUT {output}: {args.function} writes " + ", ".join(allowed))
    if args.scheduler not in ("threads", "processes") and "://" not in args.scheduler:
        usage.error(f"--scheduler {args.scheduler}: 'threads', 'processes' or an address "
                    "such as tcp://host:8786")
    overlap = input_of_output(args, output)
    if overlap is not None:
        refuse(args, overlap)
    if os.path.lexists(output) and not args.overwrite:
        refuse(args, f"OUTPUT {output} exists; give --overwrite to replace it")
    if not output.parent.is_dir():
        return fail(args, f"OUTPUT {output}: no folder {output.parent}")
    import planestat

    threads = args.threads or planestat.default_thread_count()
    if args.scheduler == "processes":
        return run_supervised(lambda: run_stoppable(args, output, threads, ends_process),
                              ends_process)
    return run_stoppable(args, output, threads, ends_process)


def run_stoppable(args, output, threads, ends_process=False):
    with StopSignals(ends_process) as signals:
        return run_command(args, output, threads, signals)


def start_quiet_resource_tracker():
    """Starts multiprocessing's resource tracker with its stderr on the null
    device. After a stopped run it unlinks the semaphores of the worker
    processes the stop ended, and would say so in a warning of its own after
    the command's one line; it still unlinks them, silently."""
    from multiprocessing import resource_tracker

    sys.stderr.flush()
    saved = os.dup(2)
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(null, 2)
        resource_tracker.ensure_running()
    finally:
        os.dup2(saved, 2)
        os.close(saved)
        os.close(null)


def run_supervised(work, ends_process=False):
    """Runs `work` in a child process of its own session, this process
    passing the stop signals on to it alone; returns its exit status.
    ends_process: afterwards the signals are ignored (see command).

    A terminal sends Ctrl-C (and a hangup) to every process of its
    foreground group. A local cluster's worker processes would get it too,
    at any moment of their start or of the run, and die or hang mid-way
    (tracebacks, restarted workers, a close that waits for ever). In a
    session of their own they get no signal but the command's own: the child
    gets each stop signal once, stops as on Ctrl-C and closes its cluster.
    The child also gets SIGTERM should this process die first."""
    sys.stdout.flush()
    sys.stderr.flush()
    received = []

    def pass_on(signum, frame):
        received.append(signum)
        with contextlib.suppress(ProcessLookupError):
            os.kill(child, signum)

    saved = {}
    for signum in STOP_SIGNALS:  # set before the fork: no signal falls between
        if signal.getsignal(signum) is not signal.SIG_IGN:
            saved[signum] = signal.signal(signum, pass_on)
    child = os.fork()
    if child == 0:
        for signum, handler in saved.items():
            signal.signal(signum, handler)
        os.setsid()
        stop_with_parent()
        status = 1
        try:
            status = work()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(status)  # the parent's cleanup (atexit) is not the child's
    for signum in received:  # a signal before the fork returned
        with contextlib.suppress(ProcessLookupError):
            os.kill(child, signum)
    try:
        while True:
            done, status = os.waitpid(child, 0)  # retried after each signal
            if done == child:
                break
    finally:
        for signum, handler in saved.items():
            signal.signal(signum, signal.SIG_IGN if ends_process else handler)
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


def stop_with_parent():
    """SIGTERM to this process when its parent ends (Linux's
    PR_SET_PDEATHSIG); elsewhere nothing."""
    try:
        import ctypes

        libc = ctypes.CDLL(None, use_errno=True)
        pr_set_pdeathsig = 1
        libc.prctl(pr_set_pdeathsig, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def run_command(args, output, threads, signals):
    in_process = args.scheduler == "threads"
    temporary = temporary_beside(output)
    written = False
    if args.scheduler == "processes":
        signals.overdue = lambda signum: stop_now(args, temporary, signum)
    try:
        claim(temporary, output)
        with scheduler(args.scheduler, threads, args.quiet, signals.starting) as run:
            result = compute_result(args, run, in_process, threads)
            write(result, output, temporary, run, in_process, args.function,
                  pathlib.Path(args.image).name)
        with signals.held():
            put_in_place(temporary, output)
            written = True
    except KeyboardInterrupt as stop:
        remove(temporary)
        signum = getattr(stop, "signum", signal.SIGINT)
        print(stopped_line(args, signum, output if written else None), file=sys.stderr)
        return STOP_SIGNALS[signum]
    except BadInput as error:
        remove(temporary)
        return fail(args, str(error))
    except OSError as error:
        remove(temporary)
        return fail(args, os_error_message(error, output, temporary))
    except Exception as error:
        remove(temporary)
        # The library's errors carry an identifier; argument errors are the user's.
        if hasattr(error, "identifier") or isinstance(error, (TypeError, ValueError)):
            return fail(args, str(error))
        raise
    except BaseException:
        remove(temporary)
        raise
    return 0


def stopped_line(args, signum, written_output=None):
    how = "" if signum == signal.SIGINT else f" by {signal.Signals(signum).name}"
    done = f"OUTPUT {written_output} was written first" if written_output else \
        "no output written"
    return f"planestat {args.function}: stopped{how}; {done}"


def stop_now(args, temporary, signum):
    """A local cluster that has not closed STOP_GRACE_SECONDS after a stop
    signal (its close can wait for ever on a worker that went away mid-way):
    its processes are killed, the partial output removed, and the command
    ends as a stopped run does."""
    try:
        import psutil

        for process in psutil.Process().children(recursive=True):
            with contextlib.suppress(psutil.Error):
                process.kill()
    except ImportError:
        pass
    remove(temporary)
    print(stopped_line(args, signum), file=sys.stderr, flush=True)
    os._exit(STOP_SIGNALS[signum])


def fail(args, message):
    """One line on stderr, exit status 1."""
    text = re.sub(r"\s*\n\s*", " ", message.strip())
    # The library's messages begin with the function's name, as this line does.
    text = text[len(args.function) + 2:] if text.startswith(f"{args.function}: ") else text
    print(f"planestat {args.function}: {text}", file=sys.stderr)
    return 1


def refuse(args, message):
    """Bad usage found after parsing: one line, exit status 2, as argparse's."""
    print(f"planestat {args.function}: {message}", file=sys.stderr)
    raise SystemExit(2)


if __name__ == "__main__":
    sys.exit(command())
