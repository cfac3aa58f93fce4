"""
A Dask run: chunked maps with the whole call's bits
===================================================

``planestat.dask.anchorfield(image, weights, threshold)`` maps an (M, N, 3)
image held as a Dask, zarr or NumPy array chunk by chunk, each chunk read with
a halo of the map's border, so every element equals one whole-image call to
the bit whatever the chunking. Here the astronaut photograph is tiled 2×2 into
a 1024×1024 image, held as one Dask array in uneven chunks, and mapped on
Dask's threaded scheduler.
"""

import dask
import dask.array as da
import matplotlib.pyplot as plt
import numpy as np
import skimage.data
from matplotlib.colors import BoundaryNorm, ListedColormap

import planestat
import planestat.dask

rgb = np.tile(skimage.data.astronaut(), (2, 2, 1))  # (1024, 1024, 3)
image = da.from_array(rgb, chunks=(300, 700, 3))  # or da.from_zarr(path) of a store
weights = [1 / 3, 1 / 3, 1 / 3]
lazy = planestat.dask.anchorfield(image, weights, 0.3)
print(f"input chunks {image.chunks[:2]}\nmap chunks   {lazy.chunks}")
with dask.config.set(scheduler="threads"):
    A = lazy.compute()
whole = planestat.anchorfield(rgb, weights, 0.3)  # one call on the whole image
same = np.array_equal(A.view(np.uint64), whole.view(np.uint64))
print("the same bits as one whole-image call:", same)

# %%
# The map with the chunk boundaries Dask used drawn over it.

fig, axis = plt.subplots(figsize=(6.5, 5.6), constrained_layout=True)
levels = ListedColormap(["#d55e00", "#bbbbbb", "#0072b2"])
drawn = axis.imshow(A, cmap=levels, norm=BoundaryNorm([-1.5, 0, 0.75, 1.5], levels.N),
                    interpolation="nearest")
for edge in np.cumsum(lazy.chunks[0])[:-1]:
    axis.axhline(edge - 0.5, color="k", lw=1.2, ls="--")
for edge in np.cumsum(lazy.chunks[1])[:-1]:
    axis.axvline(edge - 0.5, color="k", lw=1.2, ls="--")
bar = fig.colorbar(drawn, ax=axis, ticks=[-0.75, 0.375, 1.125], shrink=0.8)
bar.ax.set_yticklabels(["−1", "0.5", "1"])
bar.set_label("anchorfield value")
axis.set_title("planestat.dask.anchorfield (dashed: chunk boundaries)")
axis.axis("off")
plt.show()
