"""The demo scripts' --help describes every option with its default, and does
not run the demo: it returns at once and writes nothing."""

import re
import subprocess
import sys

import pytest

from conftest import REPO

DEMOS = ["planestat_demo.py", "giant_zarr.py", "dask_mosaic.py"]


@pytest.mark.parametrize("demo", DEMOS)
def test_help_lists_every_option_with_its_default(demo, tmp_path):
    path = REPO / "demo" / demo
    options = re.findall(r'add_argument\(\s*"(--[\w-]+)"', path.read_text())
    assert options, f"{demo} has no options"
    done = subprocess.run([sys.executable, str(path), "--help"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    # Each option's own entry in the list, up to the next option's: it has a
    # description and its default.
    listing = done.stdout.split("options:", 1)[1]
    entries = re.split(r"\n  (?=-)", listing)
    for option in options:
        entry = next((e for e in entries if re.match(rf"{re.escape(option)}\b", e)), None)
        assert entry is not None, f"{demo} --help does not list {option}"
        assert "(default:" in entry, f"{demo} --help gives no default for {option}"
        assert len(" ".join(entry.split()[2:])) > 10, f"{demo} --help leaves {option} unexplained"
    assert list(tmp_path.iterdir()) == [], f"{demo} --help wrote files: it ran the demo"
