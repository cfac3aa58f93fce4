# Sphinx configuration of planestat's documentation site: the pydata theme,
# numpydoc for the Python docstrings, sphinx-gallery for docs/gallery/, MyST
# for the change log, and octave_help for the Octave functions' help texts.
# Build it with scripts/docs.sh (warnings are errors there).
import os
import sys
from pathlib import Path

from sphinx_gallery.sorting import FileNameSortKey

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE / "_ext"))

project = "planestat"
author = "The planestat developers"
copyright = "2026, The planestat developers"
version = release = (ROOT / "VERSION").read_text(encoding="utf-8").strip()

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.intersphinx",
    "numpydoc",
    "sphinx_gallery.gen_gallery",
    "myst_parser",
    "octave_help",
]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "gallery/README.txt", "**.ipynb_checkpoints"]
templates_path = []
nitpicky = False

# The Octave help texts come from inst/*.m (see _ext/octave_help.py).
octave_help_dir = str(ROOT / "inst")

# numpydoc: the docstrings' sections become the page's; no per-check
# validation, and classes list no members of their own.
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_validation_checks = set()
numpydoc_xref_param_type = False
autodoc_default_options = {"members": False}
autodoc_typehints = "none"

# No network at build time: intersphinx inventories are not fetched.
intersphinx_mapping = {}

sphinx_gallery_conf = {
    "examples_dirs": "gallery",
    "gallery_dirs": "auto_gallery",
    "filename_pattern": r"/plot_",
    "download_all_examples": False,
    "remove_config_comments": True,
    "within_subsection_order": FileNameSortKey,
    # One figure size for every example; each example closes its figures.
    "matplotlib_animations": False,
    "image_scrapers": ("matplotlib",),
    "reset_modules": ("matplotlib",),
    "capture_repr": (),
    "show_memory": False,
    "line_numbers": False,
    "plot_gallery": "True",
    "abort_on_example_error": True,
}
os.environ.setdefault("MPLBACKEND", "Agg")

myst_heading_anchors = 3
suppress_warnings = ["myst.header"]

html_theme = "pydata_sphinx_theme"
html_title = f"planestat {release}"
# A crop of anchorfield's map of skimage.data.astronaut(), 64 x 64.
html_logo = "_static/logo.png"
html_static_path = ["_static"]
html_css_files = ["planestat.css"]
html_theme_options = {
    "navbar_align": "left",
    "show_prev_next": True,
    "navigation_depth": 2,
    "show_toc_level": 2,
    "footer_items": ["copyright"],
}
html_sidebars = {"**": ["search-field.html", "sidebar-nav-bs.html"]}
html_show_sourcelink = False
html_copy_source = False


def _write_command_line_help(app):
    """The `planestat` command's help texts, as `planestat --help` and
    `planestat FUNCTION --help` print them (80 columns), into
    docs/_generated/ for command_line.rst to include: the page always shows
    the installed command's own options and defaults."""
    from planestat import cli

    out = HERE / "_generated"
    out.mkdir(exist_ok=True)
    columns = os.environ.get("COLUMNS")
    os.environ["COLUMNS"] = "80"  # argparse wraps to the terminal's width
    try:
        top = cli.parser()
        texts = {"planestat": top.format_help()}
        texts.update({f"planestat-{name}": command.format_help()
                      for name, command in top.commands.items()})
    finally:
        if columns is None:
            del os.environ["COLUMNS"]
        else:
            os.environ["COLUMNS"] = columns
    for name, text in texts.items():
        path = out / f"{name}.txt"
        if not path.exists() or path.read_text(encoding="utf-8") != text:
            path.write_text(text, encoding="utf-8")


def setup(app):
    app.connect("builder-inited", _write_command_line_help)
