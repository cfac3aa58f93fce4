#!/usr/bin/env bash
# Installs, with apt-get, whatever of planestat's build, test (and, with
# --demo, demo) packages this Debian machine is missing. Run as root or with sudo.
# It only ever adds packages: what is installed already is used as it is, and
# apt-get is told never to remove anything (it stops instead).
set -euo pipefail

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libhwy-dev octave liboctave-dev)
# The Python package: built offline from Debian's pybind11 and setuptools, tested with pytest.
packages+=(pybind11-dev python3-pybind11 python3-numpy python3-dask python3-distributed
  python3-pytest python3-venv python3-pip python3-setuptools python3-wheel python3-dev
  python3-matplotlib python3-zarr python3-tifffile python3-pil)
# The documentation site (scripts/docs.sh): Sphinx with the pydata theme, numpydoc,
# sphinx-gallery and MyST (for the change log); scikit-image's sample photographs
# for the gallery (and the demo); Chromium for the browser check of the built pages.
packages+=(python3-sphinx python3-pydata-sphinx-theme python3-numpydoc python3-sphinx-gallery
  python3-myst-parser python3-skimage chromium)
# The fuzz targets (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes.
packages+=(clang libclang-rt-dev)
# scripts/lint.sh: Debian 12's clang-format and clang-tidy (14).
packages+=(clang-format clang-tidy)
if [[ "${1:-}" == "--demo" ]]; then
  # Ghostscript and fonts so that Octave can print PNG figures without a display
  # (the sample photographs, python3-skimage, are among the test packages above).
  packages+=(ghostscript fonts-freefont-otf)
  # Any gnuplot draws the figures; the headless one is added only where there
  # is none (installing it next to gnuplot-qt would make apt remove that one).
  has_gnuplot=false
  for gnuplot in gnuplot-nox gnuplot-qt gnuplot-x11 gnuplot; do
    installed "$gnuplot" && has_gnuplot=true
  done
  command -v gnuplot >/dev/null && has_gnuplot=true
  $has_gnuplot || packages+=(gnuplot-nox)
fi

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ "$(id -u)" != 0 ]]; then
  sudo=sudo
fi
# Another apt-get or an unattended upgrade may hold the dpkg lock: apt waits
# for it up to this many seconds instead of failing at once.
lock_wait=${PLANESTAT_APT_LOCK_TIMEOUT:-600}
apt_log=$(mktemp)
trap 'rm -f "$apt_log"' EXIT
# apt_get ARGS...: apt-get waiting for the lock; its errors are shown, and kept in $apt_log.
apt_get() {
  local status=0
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" \
    2>"$apt_log" || status=$?
  cat "$apt_log" >&2
  return $status
}
# A failure because the lock stayed held is told as such, not as a removal.
report_lock() {
  if grep -qiE "could not get lock|unable to acquire the dpkg frontend lock|unable to lock" \
      "$apt_log"; then
    echo "install_deps.sh: another package manager held the dpkg lock for more than" \
         "${lock_wait} s (see apt-get's message above); nothing was installed or removed." >&2
    echo "Let it finish (or set PLANESTAT_APT_LOCK_TIMEOUT to wait longer), then run" \
         "this command again." >&2
    exit 1
  fi
}
echo "installing: ${missing[*]}"
if ! apt_get update -q; then
  report_lock
  exit 1
fi
if ! apt_get install -y -q --no-install-recommends --no-remove "${missing[@]}"; then
  report_lock
  echo "install_deps.sh: apt-get could not install ${missing[*]} without removing" \
       "an installed package (or failed otherwise); nothing was removed." >&2
  echo "Install them by hand, then run this command again." >&2
  exit 1
fi
