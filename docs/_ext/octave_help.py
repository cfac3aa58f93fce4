"""The ``octave-help`` directive: an Octave function's help text from inst/<name>.m.

``.. octave-help:: anchorfield`` reads the leading comment block of
``<octave_help_dir>/anchorfield.m`` (the text ``help anchorfield`` prints) and
renders its first line as a summary paragraph and the rest as it stands, in a
preformatted block: the help texts are laid out for a terminal.
"""

from pathlib import Path

from docutils import nodes
from sphinx.util.docutils import SphinxDirective


def read_help(path):
    """The leading %-comment block of an Octave file, without the % marks."""
    lines = []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if not line.startswith("%"):
            break
        lines.append(line[1:])
    if not lines:
        raise ValueError(f"{path} has no help text")
    return lines


def split_summary(lines, name):
    """The first line's summary (after the upper-case name) and the body."""
    first = lines[0].strip()
    if first.upper().startswith(name.upper()):
        first = first[len(name):].strip()
    body = lines[1:]
    indent = min((len(l) - len(l.lstrip()) for l in body if l.strip()), default=0)
    return first, "\n".join(l[indent:] for l in body).strip("\n")


class OctaveHelp(SphinxDirective):
    required_arguments = 1
    has_content = False

    def run(self):
        name = self.arguments[0]
        path = Path(self.config.octave_help_dir) / f"{name}.m"
        self.env.note_dependency(str(path))
        summary, body = split_summary(read_help(path), name)
        paragraph = nodes.paragraph(text=summary)
        block = nodes.literal_block(body, body, classes=["octave-help"])
        block["language"] = "none"
        return [paragraph, block]


def setup(app):
    app.add_config_value("octave_help_dir", "inst", "env")
    app.add_directive("octave-help", OctaveHelp)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
