"""
vigorfield and vigorsheet: strong colour edges and how normal they are
======================================================================

``vigorfield`` marks (**0.5**) the pixels whose 7×7 window has unlike planes,
a blue plane that is not normal and textured (deviation above 2): strong
colour edges. ``vigorsheet`` scores, where the planes of the 11×11 window are
unlike, **1 − distance** of the blue plane's histogram from its normal fit;
where the planes are alike the window is not scored (value 1), drawn in grey
here so that a 1 is not read as "fits perfectly".
"""

import matplotlib.pyplot as plt
import numpy as np
import skimage.data
from matplotlib.colors import BoundaryNorm, ListedColormap

import planestat

rgb = skimage.data.coffee()  # uint8, (400, 600, 3)
weights = [1 / 3, 1 / 3, 1 / 3]
V = planestat.vigorfield(rgb, weights, 0.3)
S = planestat.vigorsheet(rgb, weights, 0.3)

# Windows whose planes are alike, and the border, are not scored: exactly 1
# (a scored window would need a distance of exactly 0).
not_scored = S == 1
print(f"vigorfield marks {np.mean(V == 0.5):.1%} of the pixels")
scored = S[~not_scored]
print(f"vigorsheet scores {scored.size / S.size:.1%}, median {np.median(scored):.3f}")

# %%
# Each map with its legend: two labelled steps for vigorfield, a colour bar of
# the score for vigorsheet, and grey for the windows it does not score.

fig, axes = plt.subplots(1, 3, figsize=(14, 3.9), constrained_layout=True)
axes[0].imshow(rgb)
axes[0].set_title("coffee (skimage.data)")

two = ListedColormap(["#d55e00", "#f0f0f0"])
image = axes[1].imshow(V, cmap=two, norm=BoundaryNorm([0, 0.75, 1.5], 2),
                       interpolation="nearest")
axes[1].set_title("vigorfield, threshold 0.3")
bar = fig.colorbar(image, ax=axes[1], ticks=[0.375, 1.125], shrink=0.8)
bar.ax.set_yticklabels(["0.5 strong\ncolour edge", "1 elsewhere"])

scores = np.ma.masked_where(not_scored, S)
cmap = plt.get_cmap("viridis").copy()
cmap.set_bad("0.6")  # not scored: grey
image = axes[2].imshow(scores, cmap=cmap, vmin=np.percentile(scored, 1), vmax=1,
                       interpolation="nearest")
axes[2].set_title("vigorsheet, threshold 0.3\n(grey: alike or border, not scored)")
fig.colorbar(image, ax=axes[2], shrink=0.8,
             label="1 − distance from the normal fit")
for axis in axes:
    axis.axis("off")
plt.show()
