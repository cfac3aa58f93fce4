"""python -m planestat: the command line (planestat.cli)."""

import sys

from .cli import main

sys.exit(main())
