"""python -m planestat: the command line (planestat.cli)."""

import sys

from .cli import command

sys.exit(command())
