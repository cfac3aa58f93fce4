"""planestat demo in Python: every function on real pictures, written as PNG
figures to out/python/ (the same pictures as demo/planestat_demo.m draws).

Photographs: astronaut.png (NASA, public domain) and horse.png (public
domain), as shipped by Debian's python3-skimage; without that package a
synthetic picture stands in. Run from the repository root, with planestat
installed (README, section Python):  python demo/planestat_demo.py [--out DIR]
"""

import argparse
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


def window_extremes(plane, side):
    """Each side x side window's maximum and minimum, at its centre's place (interior only)."""
    from numpy.lib.stride_tricks import sliding_window_view

    windows = sliding_window_view(plane, (side, side))
    return windows.max(axis=(2, 3)), windows.min(axis=(2, 3))


def dense_maps(rgb, written):
    planes = [rgb[:, :, k] for k in range(3)]  # uint8 planes, read as they are
    rows, cols = planes[0].shape
    weights = [1 / 3, 1 / 3, 1 / 3]
    # 0.3 is a low bar for "alike": the weighted similarity of the planes'
    # histograms is 1 for identical ones and 0 for ones with no grey level in
    # common; on this photo half of the windows score below 0.4 (README:
    # choosing a threshold).
    threshold = 0.3
    # Windows in which the blue plane (plane 2, the only one the fit tests look
    # at) holds one value throughout: anchorfield leaves them 0.5 unjudged.
    high, low = window_extremes(planes[2], 11)
    flat_blue = np.zeros((rows, cols), bool)
    flat_blue[5:rows - 5, 5:cols - 5] = high == low
    maps = [
        ("anchorfield", [-1.0, 0.5, 1.0, 2.0], ["#d94033", "#d1d1d1", "#3373e6", "#f2cc4d"],
         ["red -1: blue plane textured (deviation >= 2) and, in addition, the planes unlike",
          "      (similarity < 0.3) or the blue histogram not normal (farther than 0.15 from a bell curve)",
          "blue 1: blue plane nearly flat (deviation above 0 and below 2)",
          "yellow 0.5: blue plane one constant value in the window: not judged",
          "grey 0.5: textured, alike and normal; and the 5-pixel border"]),
        ("vigorfield", [0.5, 1.0], ["#d94033", "#d1d1d1"],
         ["red 0.5: in the 7x7 window the planes are unlike (similarity < 0.3), the blue histogram",
          "      is not normal (> 0.15 from its bell curve) and the blue plane is textured (deviation > 2)",
          "grey 1: anything else, and the 10-pixel border"]),
        ("vigorsheet", None, None,
         ["colour: 1 - distance of the blue histogram from its bell curve, where the planes are unlike",
          "      (similarity < 0.3): 1 would be a perfect fit, lower is farther from normal",
          "light grey 1: planes alike (similarity >= 0.3): not scored; and the 5-pixel border"]),
    ]
    for name, levels, colours, meanings in maps:
        result, seconds = timed(getattr(planestat, name), *planes, weights, threshold)
        report(name, f"{rows}x{cols} map, threshold {threshold:.2f}", seconds)
        figure, (left, right) = plt.subplots(1, 2, figsize=(15, 8.5))
        left.imshow(rgb)
        left.set_title("photo (planes 0, 1, 2: red, green, blue)")
        left.axis("off")
        if levels is None:
            # Scored pixels on the colour scale; 1 (not scored) light grey.
            shown = np.ma.masked_equal(result, 1.0)
            scale = matplotlib.colormaps["viridis"].with_extremes(bad="#dbdbdb")
            image = right.imshow(shown, cmap=scale, vmax=1.0, interpolation="nearest")
            figure.colorbar(image, ax=right, fraction=0.046, pad=0.02)
        else:
            label = np.searchsorted(levels, result)
            if name == "anchorfield":
                label[flat_blue & (result == 0.5)] = 3
            right.imshow(label, cmap=ListedColormap(colours), vmin=0, vmax=len(levels) - 1,
                         interpolation="nearest")
            counts = ", ".join(f"{v:g}: {(result == v).sum()}" for v in levels[:3])
            meanings = meanings + [f"pixels per value: {counts}"]
        right.set_xticks([])
        right.set_yticks([])
        right.set_title(f"{name}(R, G, B, [1/3]*3, {threshold})")
        # The legend under both panels, where no colour bar reaches.
        figure.text(0.08, 0.2, "\n".join(meanings), va="top", ha="left", fontsize=11,
                    family="sans-serif", linespacing=1.6)
        figure.subplots_adjust(bottom=0.24, top=0.95, left=0.04, right=0.96, wspace=0.08)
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
    c, r = np.nonzero(edge.T)  # column by column, as Octave's find lists them
    return r + 1, c + 1


def clear_spot(point, contour):
    """A place on the spoke from the origin to point, as far from the contour as it gets."""
    along = np.linspace(0.3, 0.8, 26)[:, None] * point
    gaps = np.hypot(along[:, None, 0] - contour[None, :, 0],
                    along[:, None, 1] - contour[None, :, 1]).min(axis=1)
    return along[np.argmax(gaps)]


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
    # The origin on top of the spokes: a white disc with a black cross.
    axis.plot(0, 0, "o", color="white", markeredgecolor="k", markersize=14, zorder=5)
    axis.plot(0, 0, "k+", markersize=14, markeredgewidth=2, zorder=6,
              label="origin (the centroid)")
    # ringsample's angles: 0 degrees along +x, counted counter-clockwise.
    arc = np.arange(61) * np.pi / 180
    axis.plot(45 * np.cos(arc), 45 * np.sin(arc), "-k")
    axis.plot(45 * np.cos(arc[-1]), 45 * np.sin(arc[-1]), "k^", markersize=6)
    # Each label on its spoke, where the spoke runs farthest from the contour,
    # on a white box so that neither the spoke nor the contour crosses it.
    for degree in (0, 90, 180, 270):
        axis.text(*clear_spot(table[degree], contour), f"{degree} deg", color="#e64d1a",
                  fontweight="bold", ha="center", va="center", zorder=4,
                  bbox=dict(boxstyle="round,pad=0.2", facecolor="white", edgecolor="none"))
    axis.set_aspect("equal")
    axis.legend(loc="upper left")
    axis.set_xlabel("\n".join([
        "ringsample(contour): the contour point nearest each whole degree about the origin (blue);",
        "  angles as ringsample measures them: 0 deg = +x (right), counted counter-clockwise (90 = +y, up)",
        "driftgauge(A, B): a quarter of the mean distance between A's and B's points of equal degree",
        f"  shape vs. itself moved 6 px right: {offset:.2f}",
        f"  shape vs. a circle of radius 100 about the origin: {offset_circle:.2f}"]))
    written.append(save(figure, "ringsample.png"))

    # Edge elements: the gradient of the lightly smoothed silhouette at every
    # third outline pixel, pointing into the shape. Whole counts over 9 and
    # halved differences of neighbours, in Octave's column order: the Octave
    # demo bins the same vectors.
    counts = np.zeros(shape.shape)
    padded = np.pad(shape.astype(np.float64), 1)
    for i in range(3):
        for j in range(3):
            counts += padded[i:i + shape.shape[0], j:j + shape.shape[1]]
    soft = counts / 9
    gx = np.zeros_like(soft)
    gy = np.zeros_like(soft)
    gx[:, 1:-1] = (soft[:, 2:] - soft[:, :-2]) / 2  # toward the next column
    gy[1:-1, :] = (soft[2:, :] - soft[:-2, :]) / 2  # toward the next row (down)
    edgels = np.column_stack([gx[r, c], -gy[r, c]])[::3]  # y up, like the contour
    at = np.column_stack([c, r])[::3]
    gap = 0.05
    vanes, seconds = timed(planestat.rimvane, edgels, gap)
    report("rimvane", f"{len(edgels)} edge elements, gap threshold {gap:.2f}", seconds)
    # Each vector alone goes to its own bin, so rimvane itself tells every vector's bin.
    bins = np.array([np.flatnonzero(planestat.rimvane(e[None, :], gap).any(axis=1))[0]
                     for e in edgels])
    count = np.bincount(bins, minlength=360)
    shown = vanes.any(axis=1)
    closed = count >= 30                      # a bin's 30th vector closes it
    refused = (count > 0) & ~closed & ~shown  # lengths in the bin more than gap apart
    fate = np.where(closed[bins], 1, np.where(refused[bins], 2, 0))
    colours = ["#0072b2", "#d55e00", "#595959"]
    marks = ["o", "s", "^"]
    meaning = [f"in one of the {shown.sum()} bins that return a vector",
               f"in one of the {closed.sum()} bins with 30 or more vectors: no vector (row [0 0])",
               f"in one of the {refused.sum()} bins whose sorted lengths jump by more than "
               f"{gap:.2f}: no vector"]
    figure, (left, right) = plt.subplots(1, 2, figsize=(17, 8.5))
    left.plot(c, r, ".", color="0.8", markersize=2, label="outline")
    for k in range(3):
        left.plot(at[fate == k, 0], at[fate == k, 1], marks[k], color=colours[k], markersize=3,
                  label=meaning[k])
    left.invert_yaxis()
    left.set_aspect("equal")
    left.axis("off")
    left.legend(loc="upper center", bbox_to_anchor=(0.5, -0.02))
    left.set_title(f"{len(edgels)} edge elements on the outline")
    ring = np.linspace(0, 2 * np.pi, 361)
    # The rings' length labels go along the direction farthest from every
    # drawn vector, mark and spoke, so that nothing is drawn over them.
    taken = np.concatenate([np.flatnonzero(count), np.arange(0, 360, 30)])
    apart = [np.minimum((d - taken) % 360, (taken - d) % 360).min() for d in range(360)]
    label_at = np.argmax(apart) * np.pi / 180
    for radius in (0.1, 0.2, 0.3, 0.4):
        right.plot(radius * np.sin(ring), radius * np.cos(ring), "-", color="0.85", lw=1)
        right.text(radius * np.sin(label_at), radius * np.cos(label_at), f"{radius:.1f}",
                   color="0.45", ha="center", va="center")
    for degree in range(0, 360, 30):
        t = degree * np.pi / 180
        right.plot([0, 0.45 * np.sin(t)], [0, 0.45 * np.cos(t)], "-", color="0.85", lw=1)
        right.text(0.5 * np.sin(t), 0.5 * np.cos(t), str(degree), ha="center", va="center")
    for j in np.flatnonzero(shown):  # each shown bin: its vector, from the centre
        right.plot([0, vanes[j, 0]], [0, vanes[j, 1]], "-", color=colours[0], lw=2)
    theta = np.arange(360) * np.pi / 180
    for k, which in ((1, closed), (2, refused)):
        right.plot(0.45 * np.sin(theta[which]), 0.45 * np.cos(theta[which]), marks[k],
                   color=colours[k], markersize=5)
    right.set_xlim(-0.55, 0.55)
    right.set_ylim(-0.55, 0.55)
    right.set_aspect("equal")
    right.axis("off")
    right.set_title(f"rimvane(E, {gap}): 360 one-degree bins")
    right.text(-0.55, -0.6, "\n".join([
        "angles as rimvane measures them: 0 degrees = +y (up), counted clockwise (90 = +x, right)",
        f"blue: the {shown.sum()} bins that return a vector, each its longest, laid along the bin;",
        f"marks on the rim: bins that return none (orange: {closed.sum()} with 30 or more vectors,",
        f"grey: {refused.sum()} with a jump in length above {gap:.2f}). Grey rings: vector length.",
        f"{(count > 0).sum()} of 360 bins receive an edge element: a smoothed pixel outline has few",
        f"gradient directions, so {360 - (count > 0).sum()} bins stay empty."]),
        va="top", ha="left", linespacing=1.6)
    written.append(save(figure, "rimvane.png"))


class HelpFormatter(argparse.ArgumentDefaultsHelpFormatter, argparse.RawDescriptionHelpFormatter):
    """The module's text as written, and each option's default."""


def main():
    global OUT
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=HelpFormatter)
    parser.add_argument("--out", type=pathlib.Path, default=OUT,
                        help="folder the PNG figures are written to")
    OUT = parser.parse_args().out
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
