"""
Which paths this process runs
=============================

``planestat.show_config()`` prints the SIMD target the kernels dispatch to on
this CPU, the form of the exponential and why the process took it, the C
library, and the default thread count and where it comes from.
``planestat.config()`` returns the same as a dict. The output below is that of
the machine that built this page.
"""

import matplotlib.pyplot as plt

import planestat

planestat.show_config()
facts = planestat.config()

# %%
# The SIMD targets this build carries, and which of them this CPU runs.

compiled = facts["simd_compiled"]
runs = [name in facts["simd_supported"] for name in compiled]
fig, axis = plt.subplots(figsize=(6, 2.4), constrained_layout=True)
colours = ["#0072b2" if name == facts["simd_target"] else ("#56b4e9" if ok else "0.8")
           for name, ok in zip(compiled, runs)]
bars = axis.barh(compiled[::-1], [1] * len(compiled), color=colours[::-1])
axis.set_xticks([])
axis.set_title(f"SIMD targets (exp form: {facts['exp_form']})")
swatches = [plt.Rectangle((0, 0), 1, 1, color=c) for c in ("#0072b2", "#56b4e9", "0.8")]
axis.legend(swatches, ["chosen", "this CPU runs it", "not on this CPU"],
            loc="center left", bbox_to_anchor=(1.02, 0.5), fontsize="small")
plt.show()
