"""Checks the built documentation site in a real browser (headless Chromium).

    python tests/docs/check_pages.py HTML_DIR SCREENSHOT_DIR

1. Every internal link and image of every built page resolves: each href and
   src without a scheme names an existing file, and each #fragment an id (or
   name) in the page it points to.
2. The index, one API page and one gallery page are opened in headless
   Chromium: a screenshot of each goes to SCREENSHOT_DIR and must show text
   and coloured pixels of its pictures (not a blank or all-grey page); the
   page's DOM after load must hold text and images, and every <img> on it
   must have loaded (complete, with a natural width), as the browser itself
   reports.
Exits 1 with every failure listed.
"""

import html.parser
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

import numpy as np
from PIL import Image

# Each page checked in the browser, and the least share of its screenshot that
# must be coloured: the index and the gallery page show photographs and maps,
# the API page only the logo.
PAGES = {
    "index": ("index.html", 0.02),
    "api_python": ("api/python.html", 0.0005),
    "gallery_anchorfield": ("auto_gallery/plot_1_anchorfield.html", 0.02),
}

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars", "--window-size=1280,1400", "--virtual-time-budget=10000",
]

# After load, the page records what the browser made of each image.
IMAGE_REPORT = """<script>
window.addEventListener("load", function () {
  var report = Array.prototype.map.call(document.images, function (img) {
    return [img.getAttribute("src"), img.complete && img.naturalWidth > 0];
  });
  document.body.setAttribute("data-image-report", JSON.stringify(report));
  document.body.setAttribute("data-text-length", String(document.body.innerText.length));
});
</script>"""


class PageLinks(html.parser.HTMLParser):
    """The ids and the internal links (href, src) of one HTML page."""

    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("id", "name"):
            if attrs.get(key) and (key == "id" or tag == "a"):
                self.ids.add(attrs[key])
        for key in ("href", "src"):
            value = attrs.get(key)
            if value is not None:
                self.links.append((tag, key, value))


def parse(path):
    parser = PageLinks()
    parser.feed(path.read_text(encoding="utf-8", errors="replace"))
    return parser


def is_internal(url):
    parts = urllib.parse.urlsplit(url)
    return not parts.scheme and not parts.netloc and not url.startswith(("javascript:", "data:"))


def check_links(root):
    failures = []
    # Pages, not the theme's Jinja templates that it copies into _static/.
    pages = sorted(p for p in root.rglob("*.html") if "_static" not in p.relative_to(root).parts)
    parsed = {page: parse(page) for page in pages}
    checked = 0
    for page, links in parsed.items():
        for tag, key, url in links.links:
            if not is_internal(url) or url in ("", "#"):
                continue
            parts = urllib.parse.urlsplit(url)
            target = page if not parts.path else (page.parent / urllib.parse.unquote(parts.path))
            target = pathlib.Path(os.path.normpath(target))
            where = f"{page.relative_to(root)}: <{tag} {key}={url!r}>"
            checked += 1
            if root.resolve() not in target.resolve().parents and target.resolve() != root.resolve():
                failures.append(f"{where} leaves the site")
            elif target.is_dir():
                if not (target / "index.html").exists():
                    failures.append(f"{where} names a folder without index.html")
            elif not target.exists():
                failures.append(f"{where} names a missing file")
            elif parts.fragment and target.suffix == ".html":
                ids = parsed[target].ids if target in parsed else parse(target).ids
                if urllib.parse.unquote(parts.fragment) not in ids:
                    failures.append(f"{where}: no id {parts.fragment!r} in {target.name}")
    if not pages or checked == 0:
        failures.append(f"no pages or no internal links found in {root}")
    print(f"links: {checked} internal links and images in {len(pages)} pages checked")
    return failures


def run_chromium(profile, *arguments):
    command = ["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={profile}", *arguments]
    done = subprocess.run(command, capture_output=True, text=True, timeout=180)
    if done.returncode != 0:
        raise RuntimeError(f"chromium failed ({done.returncode}): {done.stderr[-2000:]}")
    return done.stdout


def screenshot_content(path):
    """Share of pixels away from the page's background, and of coloured ones."""
    pixels = np.asarray(Image.open(path).convert("RGB")).astype(np.int16)
    flat = pixels.reshape(-1, 3)
    colours, counts = np.unique(flat, axis=0, return_counts=True)
    background = colours[np.argmax(counts)]
    away = np.abs(flat - background).sum(axis=1) > 60
    saturation = flat.max(axis=1) - flat.min(axis=1)
    return away.mean(), (saturation > 60).mean()


def check_page(root, shots, name, relative, min_coloured, profile):
    failures = []
    page = root / relative
    shot = shots / f"{name}.png"
    run_chromium(profile, f"--screenshot={shot}", page.resolve().as_uri())
    if not shot.exists():
        return [f"{relative}: no screenshot was written"]
    away, coloured = screenshot_content(shot)
    print(f"{relative}: screenshot {shot} ({away:.1%} of pixels off the background, "
          f"{coloured:.1%} coloured)")
    if away < 0.03:
        failures.append(f"{relative}: the screenshot is nearly blank ({away:.1%} drawn)")
    if coloured < min_coloured:
        failures.append(f"{relative}: the screenshot shows no picture ({coloured:.1%} coloured)")

    # A copy beside the page (so relative links still resolve) reports after load.
    probe = page.with_name(f"_browser_check_{page.name}")
    text = page.read_text(encoding="utf-8")
    probe.write_text(text.replace("</body>", IMAGE_REPORT + "</body>"), encoding="utf-8")
    try:
        dom = run_chromium(profile, "--dump-dom", probe.resolve().as_uri())
    finally:
        probe.unlink()
    body = parse_body_attributes(dom)
    if "data-image-report" not in body:
        return failures + [f"{relative}: the page's load event never ran"]
    images = json.loads(body["data-image-report"])
    text_length = int(body.get("data-text-length", "0"))
    broken = [src for src, loaded in images if not loaded]
    print(f"{relative}: {text_length} characters of text, {len(images)} images, "
          f"{len(broken)} not loaded")
    if text_length < 200:
        failures.append(f"{relative}: only {text_length} characters of text")
    if not images:
        failures.append(f"{relative}: no images on the page")
    failures += [f"{relative}: image {src} did not load" for src in broken]
    return failures


class BodyAttributes(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.attributes = {}

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.attributes = {k: v or "" for k, v in attrs}


def parse_body_attributes(dom):
    parser = BodyAttributes()
    parser.feed(dom)
    return parser.attributes


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root = pathlib.Path(sys.argv[1])
    shots = pathlib.Path(sys.argv[2])
    if not (root / "index.html").exists():
        sys.exit(f"check_pages: no built site in {root} (run scripts/docs.sh)")
    if shutil.which("chromium") is None:
        sys.exit("check_pages: chromium is not installed (scripts/install_deps.sh adds it)")
    shots.mkdir(parents=True, exist_ok=True)
    failures = check_links(root)
    with tempfile.TemporaryDirectory(prefix="planestat-chromium-") as profile:
        for name, (relative, min_coloured) in PAGES.items():
            failures += check_page(root, shots, name, relative, min_coloured, profile)
    if failures:
        print("\n".join(["browser check failed:"] + failures), file=sys.stderr)
        sys.exit(1)
    print(f"browser check passed; screenshots in {shots}")


if __name__ == "__main__":
    main()
