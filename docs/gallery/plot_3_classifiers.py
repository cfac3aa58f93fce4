"""
stillcull and moodcull: judging listed points
=============================================

The classifiers judge only the points they are given. ``moodcull`` flags a
point **2** where the planes' histograms in its 21×21 window are alike
(weighted similarity at or above the threshold), **1** where they are unlike.
``stillcull`` flags **1** where the blue plane's 41×41 histogram lies farther
than the threshold from its normal fit, **2** otherwise. A window that leaves
the image is not judged (flag 2). Points are ``[x, y]`` rows, zero-based: x a
column, y a row.
"""

import matplotlib.pyplot as plt
import numpy as np
import skimage.data

import planestat

rgb = skimage.data.chelsea()  # uint8, (300, 451, 3)
rows, cols = rgb.shape[:2]
x, y = np.meshgrid(np.arange(6, cols, 12), np.arange(6, rows, 12))
points = np.column_stack([x.ravel(), y.ravel()])  # [x, y] rows of integers

mood = planestat.moodcull(points, rgb, [1 / 3, 1 / 3, 1 / 3], 0.9)
still = planestat.stillcull(points, rgb, 0.1)  # reads channel 2 (blue) only
print(f"{len(points)} points")
print(f"moodcull: {np.sum(mood == 2)} alike, {np.sum(mood == 1)} unlike")
print(f"stillcull: {np.sum(still == 1)} far from normal, {np.sum(still == 2)} not")

# %%
# Each point drawn in its flag's colour; the legend names the flags.

MOOD = {2: "2: planes alike (or window outside)", 1: "1: planes unlike"}
STILL = {1: "1: blue plane far from normal", 2: "2: near normal (or window outside)"}

fig, axes = plt.subplots(1, 2, figsize=(12, 5.4))
fig.subplots_adjust(left=0.01, right=0.99, top=0.93, bottom=0.17, wspace=0.04)
for axis, flags, title, labels in ((axes[0], mood, "moodcull, threshold 0.9", MOOD),
                                   (axes[1], still, "stillcull, threshold 0.1",
                                    STILL)):
    axis.imshow(rgb)
    for flag, colour in ((1, "#d55e00"), (2, "#56b4e9")):
        chosen = flags == flag
        axis.scatter(points[chosen, 0], points[chosen, 1], s=16, c=colour,
                     edgecolors="k", linewidths=0.4, label=labels[flag])
    axis.set_title(title, fontsize=15)
    axis.legend(loc="upper center", bbox_to_anchor=(0.5, -0.01), fontsize=13,
                markerscale=1.6)
    axis.axis("off")
plt.show()
