"""
anchorfield: flat, textured and coloured areas
==============================================

``anchorfield`` gives each pixel one of three values from its 11×11 window:
**1** where the blue plane is nearly flat (deviation above 0 and below 2),
**−1** where it is textured and the planes' histograms are unlike or the blue
plane is not normal, and **0.5** elsewhere (textured but alike and normal, and
the 5-pixel border). On the astronaut photograph the dark, smooth collar and
helmet are 1, the orange suit and the flag −1, the pale background mostly 0.5.
"""

import matplotlib.pyplot as plt
import numpy as np
import skimage.data
from matplotlib.colors import BoundaryNorm, ListedColormap

import planestat

rgb = skimage.data.astronaut()  # uint8 (512, 512, 3): channels = planes 0, 1, 2
A = planestat.anchorfield(rgb, [1 / 3, 1 / 3, 1 / 3], 0.3)

for value in (-1.0, 0.5, 1.0):
    print(f"{value:5}: {np.mean(A == value):6.1%} of the pixels")

# %%
# Three values, so a colour bar with three labelled steps is the legend.

levels = ListedColormap(["#d55e00", "#bbbbbb", "#0072b2"])
norm = BoundaryNorm([-1.5, 0, 0.75, 1.5], levels.N)
fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4.6), constrained_layout=True)
left.imshow(rgb)
left.set_title("astronaut (skimage.data)")
image = right.imshow(A, cmap=levels, norm=norm, interpolation="nearest")
right.set_title("anchorfield, threshold 0.3")
bar = fig.colorbar(image, ax=right, ticks=[-0.75, 0.375, 1.125], shrink=0.8)
bar.ax.set_yticklabels(["−1 textured, unlike\nor not normal",
                        "0.5 alike and normal", "1 flat"])
for axis in (left, right):
    axis.axis("off")
plt.show()
