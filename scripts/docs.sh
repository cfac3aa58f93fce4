#!/usr/bin/env bash
# Builds the documentation site (docs/, Sphinx) into build/docs/html with
# warnings as errors. The gallery's examples run during the build, so the
# package is installed first, offline, into a venv that sees Debian's Sphinx,
# numpydoc, sphinx-gallery and scikit-image.
#
#   bash scripts/docs.sh                  fresh venv in build/docs/venv, then the site
#   bash scripts/docs.sh --venv DIR       use the venv DIR, where planestat is installed
#   bash scripts/docs.sh --check          then open the pages in headless Chromium:
#                                         screenshots in build/docs/screenshots/, and
#                                         every page's text, pictures and internal links
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
venv=""
while (($#)); do
  case "$1" in
  --check) check=true ;;
  --venv)
    venv=$2
    shift
    ;;
  *)
    echo "docs.sh: unknown argument $1 (see the comment at the top)" >&2
    exit 2
    ;;
  esac
  shift
done

out=build/docs
mkdir -p "$out"
if [[ -z "$venv" ]]; then
  venv=$out/venv
  python=${PLANESTAT_PYTHON:-/usr/bin/python3}
  echo "== installing the Python package into $venv (compiles for a few minutes)"
  rm -rf "$venv" "$out/python-build"
  "$python" -m venv --system-site-packages "$venv"
  PLANESTAT_BUILD_BASE="$out/python-build" \
    "$venv/bin/pip" install --quiet --no-build-isolation --no-index .
fi

echo "== building the site into $out/html"
rm -rf "$out/html" "$out/doctrees" docs/auto_gallery docs/_generated
MPLBACKEND=Agg "$venv/bin/python" -m sphinx -W --keep-going -q -b html \
  -d "$out/doctrees" docs "$out/html"
echo "== the site: $PWD/$out/html/index.html"

if $check; then
  "$venv/bin/python" tests/docs/check_pages.py "$out/html" "$out/screenshots"
fi
