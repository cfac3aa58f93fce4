"""planestat demo in Python: every function on real pictures, written as PNG
figures to out/python/ (the same pictures as demo/planestat_demo.m draws).

Photographs: astronaut.png (NASA, public domain) and horse.png (public
domain), as shipped by Debian's python3-skimage; without that package a
synthetic picture stands in. Run from the repository root, with planestat
installed (README, section Python):  python demo/planestat_demo.py
"""

import os
import pathlib
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.colors import ListedColormap  # noqa: E402

import planestat  # noqa: E402

PHOTOS = pathlib.Path("/usr/lib/python3/dist-packages/skimage/data")
OUT = pathlib.Path("out/python")


def load_rgb(name):
    path = PHOTOS / name
    if path.exists():
        from PIL import Image

        return np.asarray(Image.open(path).convert("RGB"))
    return None


def synthetic_photo(rows=512, cols=512):
    r, c = np.mgrid[0:rows, 0:cols]
    rng = np.random.default_rng(1)
    base = 128 + 60 * np.sin(r / 40) * np.cos(c / 55)
    disc = (r - rows / 2) ** 2 + (c - cols / 2) ** 2 < (rows / 4) ** 2
    planes = [base + disc * 40 * k + rng.normal(0, 4 + 8 * k, (rows, cols)) for k in range(3)]
    return np.clip(np.stack(planes, 2), 0, 255).astype(np.uint8)


def synthetic_shape(rows=300, cols=400):
    r, c = np.mgrid[0:rows, 0:cols]
    body = ((r - 150) / 70) ** 2 + ((c - 200) / 130) ** 2 < 1
    head = ((r - 90) / 35) ** 2 + ((c - 330) / 30) ** 2 < 1
    return body | head


def report(name, what, seconds):
    print(f"{name:<12} {what:<48} {seconds:8.3f} s")


def timed(function, *args):
    start = time.perf_counter()
    result = function(*args)
    return result, time.perf_counter() - start


def save(figure, name):
    path = OUT / name
    figure.savefig(path, dpi=80, bbox_inches="tight")
    plt.close(figure)
    return path


def dense_maps(rgb, written):
    planes = [rgb[:, :, k] for k in range(3)]  # uint8 planes, read as they are
    rows, cols = planes[0].shape
    weights = [1 / 3, 1 / 3, 1 / 3]
    threshold = 0.3
    maps = [
        ("anchorfield", [-1.0, 0.5, 1.0], ["#d94033", "#d1d1d1", "#3373e6"],
         ["red -1: textured, unlike or not normal", "grey 0.5: other, border",
          "blue 1: flat (deviation < 2)"]),
        ("vigorfield", [0.5, 1.0], ["#d94033", "#d1d1d1"],
         ["red 0.5: unlike, not normal and deviation > 2", "grey 1: other, 10-pixel border"]),
        ("vigorsheet", None, None,
         ["1 - distance of blue from its normal fit where the planes are unlike, 1 elsewhere"]),
    ]
    for name, levels, colours, meanings in maps:
        result, seconds = timed(getattr(planestat, name), *planes, weights, threshold)
        report(name, f"{rows}x{cols} map, threshold {threshold:.2f}", seconds)
        figure, (left, right) = plt.subplots(1, 2, figsize=(15, 6.5))
        left.imshow(rgb)
        left.set_title("photo (planes: red, green, blue)")
        left.axis("off")
        if levels is None:
            shown = right.imshow(result, cmap="viridis")
            figure.colorbar(shown, ax=right)
        else:
            right.imshow(np.searchsorted(levels, result), cmap=ListedColormap(colours),
                         vmin=0, vmax=len(levels) - 1, interpolation="nearest")
        right.set_xticks([])
        right.set_yticks([])
        right.set_title(f"{name}(R, G, B, [1/3]*3, {threshold})")
        right.set_xlabel("\n".join(meanings))
        written.append(save(figure, f"{name}.png"))


def classifiers(rgb, written):
    planes = [rgb[:, :, k] for k in range(3)]
    rows, cols = planes[0].shape
    x, y = np.meshgrid(np.arange(4, cols, 20), np.arange(4, rows, 20))
    points = np.column_stack([x.ravel(), y.ravel()]).astype(np.float64)
    n = len(points)
    fit_flags, seconds = timed(planestat.stillcull, points, None, None, planes[2], 0.05)
    report("stillcull", f"{n} points, 41x41 windows, threshold 0.05", seconds)
    mood_flags, seconds = timed(planestat.moodcull, points, *planes, [1 / 3] * 3, 0.9)
    report("moodcull", f"{n} points, 21x21 windows, threshold 0.9", seconds)
    pale = 0.45 + 0.55 * rgb.mean(axis=2) / 255
    figure, axes = plt.subplots(1, 2, figsize=(16, 8.5))
    panels = [
        (fit_flags, 20, f"stillcull(P, R, G, B, 0.05), {n} points",
         "blue histogram farther than 0.05 from its normal fit", "not farther"),
        (mood_flags, 10, f"moodcull(P, R, G, B, [1/3]*3, 0.9), {n} points",
         "planes unlike (weighted similarity < 0.9)", "alike (similarity >= 0.9)"),
    ]
    for axis, (flags, half, call, one_means, two_means) in zip(axes, panels):
        inside = ((points >= half).all(axis=1) & (points[:, 0] <= cols - 1 - half)
                  & (points[:, 1] <= rows - 1 - half))
        one = inside & (flags == 1)
        two = inside & (flags == 2)
        axis.imshow(pale, cmap="gray", vmin=0, vmax=1)
        axis.plot(points[one, 0], points[one, 1], "o", color="#d55e00", markersize=4)
        axis.plot(points[two, 0], points[two, 1], "s", color="#0072b2", markersize=4)
        axis.plot(points[~inside, 0], points[~inside, 1], "x", color="black", markersize=3)
        axis.set_title(call)
        axis.axis("off")
        axis.text(0, -0.02, "\n".join([
            f"vermillion dot, 1 ({one.sum()} points): {one_means}",
            f"blue square, 2 ({two.sum()} points): {two_means}",
            f"black x, 2 ({(~inside).sum()} points): the {2 * half + 1}x{2 * half + 1} window "
            "leaves the image, not judged"]), transform=axis.transAxes, va="top")
    written.append(save(figure, "classifiers.png"))


def outline(shape):
    inner = shape[1:-1, 1:-1]
    edge = inner & ~(shape[:-2, 1:-1] & shape[2:, 1:-1] & shape[1:-1, :-2] & shape[1:-1, 2:])
    r, c = np.nonzero(edge)
    return r + 1, c + 1


def contours(shape, written):
    r, c = outline(shape)
    centre = np.array([c.mean(), r.mean()])
    contour = np.column_stack([c - centre[0], centre[1] - r]).astype(np.float64)
    table, seconds = timed(planestat.ringsample, contour)
    report("ringsample", f"{len(contour)} contour points -> 360 directions", seconds)
    moved = contour + [6.0, 0.0]
    offset, seconds = timed(planestat.driftgauge, contour, moved)
    report("driftgauge", "shape vs. itself moved 6 pixels right", seconds)
    t = np.arange(360) * np.pi / 180
    circle = 100 * np.column_stack([np.cos(t), np.sin(t)])
    offset_circle = planestat.driftgauge(contour, circle)
    figure, axis = plt.subplots(figsize=(10, 10))
    axis.plot(contour[:, 0], contour[:, 1], ".", color="0.7", markersize=3, label="contour pixels")
    axis.plot(table[:, 0], table[:, 1], ".", color="#1a4de6", markersize=9,
              label="ringsample: the point nearest each whole degree")
    for x, y in table[::15]:
        axis.plot([0, x], [0, y], "-", color="#e64d1a")
    axis.plot(0, 0, "k+", markersize=12, label="origin (the centroid)")
    axis.set_aspect("equal")
    axis.legend(loc="upper left")
    axis.set_xlabel("\n".join([
        "ringsample(contour): the contour point nearest each whole degree about the origin",
        "driftgauge(A, B): a quarter of the mean distance between A's and B's points of equal degree",
        f"  shape vs. itself moved 6 px right: {offset:.2f}",
        f"  shape vs. a circle of radius 100 about the origin: {offset_circle:.2f}"]))
    written.append(save(figure, "ringsample.png"))

    # Edge elements: the gradient of the lightly smoothed silhouette at every
    # third outline pixel, pointing into the shape.
    soft = shape.astype(np.float64)
    soft = sum(np.roll(np.roll(soft, i, 0), j, 1) for i in (-1, 0, 1) for j in (-1, 0, 1)) / 9
    gx = (np.roll(soft, 1, 1) - np.roll(soft, -1, 1)) / 2
    gy = (np.roll(soft, 1, 0) - np.roll(soft, -1, 0)) / 2
    edgels = np.column_stack([gx[r, c], -gy[r, c]])[::3]
    at = np.column_stack([c, r])[::3]
    gap = 0.05
    vanes, seconds = timed(planestat.rimvane, edgels, gap)
    report("rimvane", f"{len(edgels)} edge elements, gap threshold {gap:.2f}", seconds)
    shown = vanes.any(axis=1)
    figure, (left, right) = plt.subplots(1, 2, figsize=(16, 8))
    left.plot(c, r, ".", color="0.8", markersize=2)
    left.quiver(at[:, 0], at[:, 1], edgels[:, 0], edgels[:, 1], color="#0072b2", angles="xy")
    left.invert_yaxis()
    left.set_aspect("equal")
    left.set_title(f"{len(edgels)} edge elements (gradient vectors)")
    degrees = np.arange(360)[shown]
    right.quiver(np.zeros(shown.sum()), np.zeros(shown.sum()), vanes[shown, 0], vanes[shown, 1],
                 angles="xy", scale_units="xy", scale=1, color="#d55e00", width=0.003)
    limit = np.abs(vanes).max() * 1.1 or 1.0
    right.set_xlim(-limit, limit)
    right.set_ylim(-limit, limit)
    right.set_aspect("equal")
    right.set_title(f"rimvane(E, {gap}): {len(degrees)} bins hold a vector, "
                    "laid along the bin's direction (from +y toward +x)")
    written.append(save(figure, "rimvane.png"))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    written = []
    rgb = load_rgb("astronaut.png")
    if rgb is None:
        rgb = synthetic_photo()
        print("photo: synthetic (python3-skimage's astronaut.png not found)")
    else:
        print(f"photo: astronaut.png, {rgb.shape[0]} x {rgb.shape[1]}, planes 0..2 = red, green, blue")
    print(f"threads per call: {planestat.default_thread_count()}\n")
    dense_maps(rgb, written)
    classifiers(rgb, written)
    horse = load_rgb("horse.png")
    shape = horse[:, :, 0] < 128 if horse is not None else synthetic_shape()
    contours(shape, written)
    print("\nwritten: " + ", ".join(os.fspath(p) for p in written))


if __name__ == "__main__":
    main()
