#!/usr/bin/env bash
# Builds the documentation site (docs/, Sphinx) into build/docs/html with
# warnings as errors. The gallery's examples run during the build, so the
# package is installed first, offline, into a venv that sees Debian's Sphinx,
# numpydoc, sphinx-gallery and scikit-image.
#
#   bash scripts/docs.sh                  fresh venv in build/docs/venv, then the site
#   bash scripts/docs.sh --venv DIR       use the venv DIR, where planestat is installed
#                                         (scripts/test.sh passes build/python-venv)
#   bash scripts/docs.sh --check          then check the built site: the C++ page shows
#                                         examples/cpp's files as they are (the ones
#                                         scripts/check_install.sh builds and runs), and
#                                         headless Chromium opens the pages: screenshots
#                                         in build/docs/screenshots/, and every page's
#                                         text, pictures and internal links
#   bash scripts/docs.sh --help           this text
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
venv=""
while (($#)); do
  case "$1" in
  --check) check=true ;;
  -h | --help)
    sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
  --venv)
    venv=$2
    shift
    ;;
  *)
    echo "docs.sh: unknown argument $1 (see --help)" >&2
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
  echo "== the C++ page shows examples/cpp as it is"
  "$venv/bin/python" - "$out/html/cpp.html" examples/cpp/CMakeLists.txt examples/cpp/main.cpp \
    examples/cpp/expected_output.txt <<'EOF'
import html, pathlib, re, sys
page = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
blocks = [html.unescape(re.sub(r"<[^>]+>", "", b)).strip("\n")
          for b in re.findall(r"<pre>(.*?)</pre>", page, re.S)]
missing = [f for f in sys.argv[2:] if pathlib.Path(f).read_text().strip("\n") not in blocks]
if missing:
    sys.exit(f"docs: {sys.argv[1]} does not show {', '.join(missing)} as it is")
EOF
  "$venv/bin/python" tests/docs/check_pages.py "$out/html" "$out/screenshots"
fi
