"""Which paths this process runs: ``planestat.config()`` and ``show_config()``."""

import platform as _platform

from . import _planestat


def config():
    """What this process runs, as a dict.

    Returns
    -------
    dict
        ``version``
            planestat's version.
        ``simd_target``
            The Highway SIMD target every kernel dispatches to on this CPU.
        ``simd_compiled``
            The targets this build carries, best first.
        ``simd_supported``
            Of those, the ones this CPU can run.
        ``exp_form``
            The form every exponential takes: ``"fused"`` or ``"unfused"``
            (the C library's routine performed in SIMD lanes, with or without
            its fused multiply-adds) or ``"library"`` (one call of the C
            library's ``exp`` per value).
        ``exp_reason``
            Why that form was taken, by the check made at first use.
        ``c_library``
            The C library and its version, e.g. ``"glibc 2.36"``.
        ``threads``
            The thread count a window function uses when ``threads`` is not
            given.
        ``threads_source``
            Where that count comes from (``PLANESTAT_THREADS`` or the cores).
        ``python``
            The Python version.

    Notes
    -----
    The form of the exponential is chosen once per process, at its first use,
    by comparing the SIMD forms with the C library's ``exp`` on a few thousand
    inputs; calling ``config()`` makes that choice if no call has yet. Every
    form gives the C library's bits; they differ only in speed.

    Examples
    --------
    >>> import planestat
    >>> planestat.config()["exp_form"] in ("fused", "unfused", "library")
    True
    """
    from . import __version__

    facts = {"version": __version__}
    facts.update(_planestat.runtime_config())
    facts["python"] = _platform.python_version()
    return facts


def show_config():
    """Print what this process runs: SIMD target, exponential, C library, threads.

    The same facts as :func:`config`, one per line, for bug reports (like
    NumPy's ``show_runtime``).

    Examples
    --------
    >>> import planestat
    >>> planestat.show_config()  # doctest: +SKIP
    planestat 0.1.0
    SIMD target:        AVX2
      compiled:         AVX3_ZEN4, AVX3, AVX2, SSE4, SSSE3, EMU128
      this CPU runs:    AVX2, SSE4, SSSE3, EMU128
    exp form:           fused
    ...
    """
    facts = config()
    lines = [
        f"planestat {facts['version']}",
        f"SIMD target:        {facts['simd_target']}",
        f"  compiled:         {', '.join(facts['simd_compiled'])}",
        f"  this CPU runs:    {', '.join(facts['simd_supported'])}",
        f"exp form:           {facts['exp_form']}",
        f"  why:              {facts['exp_reason']}",
        f"C library:          {facts['c_library']}",
        f"default threads:    {facts['threads']}",
        f"  from:             {facts['threads_source']}",
        f"Python:             {facts['python']}",
    ]
    print("\n".join(lines))
