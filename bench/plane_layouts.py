"""What a plane's layout costs: each function on the same values held as
Fortran planes (the reference) and as the layouts NumPy, image readers and
zarr stores give, one thread, best of --repeat, in one run. Also the peak
memory a classifier call adds on a large interleaved image.

    python bench/plane_layouts.py [--repeat 3] [--points 50000] [--peak-size 8192]
        [--map-size 1024]

Prints seconds per layout and the ratio to the reference; on a shared
machine, read the ratios.
"""

import argparse
import resource
import sys
import time

import numpy as np

import planestat

W = [0.3, 0.3, 0.4]


def photo_like(size, seed=1):
    """An interleaved (size, size, 3) uint8 image with texture and flat areas."""
    rng = np.random.default_rng(seed)
    r, c = np.mgrid[0:size, 0:size]
    base = 120 + 60 * np.sin(r / 37.0) * np.cos(c / 53.0)
    planes = [np.clip(base + rng.normal(0, 12 + 10 * k, base.shape), 0, 255) for k in range(3)]
    return np.stack(planes, axis=-1).astype(np.uint8)


def best_of(repeat, call):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return min(times), result


def report(name, repeat, forms):
    """forms: (label, call) pairs, the reference first; every result must be equal."""
    reference_time, reference = best_of(repeat, forms[0][1])
    print(f"{name}: {forms[0][0]} {reference_time * 1e3:.1f} ms")
    for label, call in forms[1:]:
        seconds, result = best_of(repeat, call)
        same = np.array_equal(result.view(np.uint64), reference.view(np.uint64))
        print(f"  {label}: {seconds * 1e3:.1f} ms, {seconds / reference_time:.2f}x"
              f"{'' if same else '  RESULTS DIFFER'}")
        if not same:
            sys.exit(1)


def classifiers(repeat, size, count):
    image = photo_like(size)
    fortran = [np.asfortranarray(image[..., k]) for k in range(3)]
    rng = np.random.default_rng(7)
    points = np.column_stack([rng.uniform(0, size, count), rng.uniform(0, size, count)])
    for name in ("moodcull", "stillcull"):
        function = getattr(planestat, name)
        if name == "moodcull":
            forms = [("Fortran uint8 planes", lambda: function(points, *fortran, W, 0.5,
                                                               threads=1)),
                     ("interleaved image", lambda: function(points, image, W, 0.5, threads=1))]
        else:
            forms = [("Fortran uint8 planes",
                      lambda: function(points, None, None, fortran[2], 0.05, threads=1)),
                     ("interleaved image", lambda: function(points, image, 0.05, threads=1))]
        report(f"{name} {size}^2, {count} points", repeat, forms)


def maps(repeat, size):
    image = photo_like(size)
    doubles = [image[..., k].astype(np.float64) for k in range(3)]  # C order
    fortran = [np.asfortranarray(p) for p in doubles]
    for name in ("anchorfield", "vigorsheet"):
        function = getattr(planestat, name)
        report(f"{name} {size}^2", repeat, [
            ("Fortran float64 planes", lambda: function(*fortran, W, 0.9, threads=1)),
            ("C-ordered float64 planes", lambda: function(*doubles, W, 0.9, threads=1))])
        fortran_bytes = [np.asfortranarray(image[..., k]) for k in range(3)]
        report(f"{name} {size}^2", repeat, [
            ("Fortran uint8 planes", lambda: function(*fortran_bytes, W, 0.9, threads=1)),
            ("interleaved uint8 image", lambda: function(image, W, 0.9, threads=1))])


def peak_memory(size, count):
    """The rise of the process's peak resident memory over a moodcull call on
    an interleaved image (the image itself made and touched first)."""
    image = np.zeros((size, size, 3), np.uint8)
    image[...] = 100
    image[::7, ::5, 1] = 30
    rng = np.random.default_rng(3)
    points = np.column_stack([rng.uniform(0, size, count), rng.uniform(0, size, count)])
    planestat.moodcull(points[:10], image[:64, :64], W, 0.5)  # the module's own first use
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    planestat.moodcull(points, image, W, 0.5)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"moodcull {size}^2 interleaved, {count} points: peak memory "
          f"+{(after - before) / 1024:.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--points", type=int, default=50000)
    parser.add_argument("--peak-size", type=int, default=8192)
    parser.add_argument("--map-size", type=int, default=1024)
    args = parser.parse_args()
    peak_memory(args.peak_size, 20000)  # first: the peak only rises
    classifiers(args.repeat, 4096, args.points)
    maps(args.repeat, args.map_size)


if __name__ == "__main__":
    main()
