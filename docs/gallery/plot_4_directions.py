"""
ringsample, driftgauge and rimvane: contours by direction
=========================================================

The direction functions work in 360 whole degrees. ``ringsample`` picks, for
every degree, the contour point whose direction seen from the origin lies
nearest (0 degrees along +x, counted counter-clockwise), so contours of any
length become comparable row by row. ``driftgauge`` compares two contours so
resampled: a quarter of the mean distance between their points of equal
degree. ``rimvane`` bins edge-element vectors by direction (0 degrees along
+y, counted clockwise) and returns the longest vector of each bin whose
lengths lie close together.
"""

import matplotlib.pyplot as plt
import numpy as np
import skimage.data
import skimage.measure
import skimage.morphology

import planestat

horse = ~skimage.data.horse()  # True on the horse


def outline(mask):
    """The longest contour of a mask: [x, y] points, y up, about the centroid."""
    rc = max(skimage.measure.find_contours(mask.astype(float), 0.5), key=len)
    return np.column_stack([rc[:, 1] - centre[0], centre[1] - rc[:, 0]])


rows, cols = np.nonzero(horse)
centre = np.array([cols.mean(), rows.mean()])
contour = outline(horse)
table = planestat.ringsample(contour)  # (360, 2): one point per whole degree
print(f"{len(contour)} contour points -> {len(table)} directions")

# %%
# ringsample: the chosen point of every fifth degree joined to the origin.

fig, axis = plt.subplots(figsize=(7, 6), constrained_layout=True)
axis.plot(contour[:, 0], contour[:, 1], "-", color="0.6", lw=1,
          label="contour (find_contours)")
for x, y in table[::5]:
    axis.plot([0, x], [0, y], "-", color="#e69f00", lw=0.6)
axis.plot(table[:, 0], table[:, 1], ".", color="#0072b2", ms=4,
          label="ringsample: nearest point per degree")
axis.plot(0, 0, "k+", ms=14, mew=2, label="origin (the centroid)")
axis.set_aspect("equal")
axis.legend(loc="lower left", fontsize="small")
axis.set_title("ringsample of the horse's outline")
plt.show()

# %%
# driftgauge grows with the distance between two outlines: the horse against
# itself dilated by discs of growing radius.

radii = np.arange(0, 13, 2)
gaps = [planestat.driftgauge(contour, outline(skimage.morphology.binary_dilation(
    horse, skimage.morphology.disk(r)))) for r in radii]
fig, axis = plt.subplots(figsize=(6, 3.4), constrained_layout=True)
axis.plot(radii, gaps, "o-", color="#0072b2",
          label="driftgauge(outline, dilated outline)")
axis.set_xlabel("dilation radius (pixels)")
axis.set_ylabel("driftgauge")
axis.legend(loc="upper left")
axis.grid(alpha=0.3)
plt.show()

# %%
# rimvane: the steps between every eighth outline point, binned by direction.
# A bin returns its longest vector, laid along the bin, when its lengths lie
# within the threshold of each other; the polar plot uses rimvane's angles.

edgels = np.diff(contour[::8], axis=0)
vanes = planestat.rimvane(edgels, 2.0)
lengths = np.hypot(vanes[:, 0], vanes[:, 1])
returned = lengths > 0
print(f"{len(edgels)} edge elements; {returned.sum()} of 360 bins return a vector")
theta = np.deg2rad(np.arange(360))
fig = plt.figure(figsize=(5.5, 5.5), constrained_layout=True)
axis = fig.add_subplot(projection="polar")
axis.set_theta_zero_location("N")  # 0 degrees along +y
axis.set_theta_direction(-1)       # counted clockwise
axis.bar(theta[returned], lengths[returned], width=np.deg2rad(2), color="#0072b2",
         label="longest vector of the bin")
axis.legend(loc="lower left", bbox_to_anchor=(-0.12, -0.12), fontsize="small")
axis.set_title("rimvane(steps, 2.0)", pad=24)
plt.show()
