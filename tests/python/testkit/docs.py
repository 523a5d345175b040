"""The repository's markdown documents as the doc tests read them: README.md (the script writer's guide) and
DEVELOPMENT.md. Fenced blocks by language, headings and the sections under them (what a fenced block holds is
never taken for a heading), the anchors that links to headings use, and the links of a document."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DOCUMENTS = ("README.md", "DEVELOPMENT.md")

FENCE = re.compile(r"^```([\w-]*)\n(.*?)^```$", re.S | re.M)
HEADING = re.compile(r"^(#{1,6}) (.+)$", re.M)
CODE_SPAN = re.compile(r"`[^`\n]*`")
LINK = re.compile(r"(?<!!)\[([^\]\n]+)\]\(([^)\s]+)\)")


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


def blocks(text, language):
    """The contents of the fenced blocks of that language (```python, ```sh), in order."""
    return [m.group(2) for m in FENCE.finditer(text) if m.group(1) == language]


def prose(text):
    """The text with what fenced blocks hold blanked out (lines kept, so that offsets stay)."""
    return FENCE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def headings(text):
    """(level, title, offset) of every heading outside the fenced blocks."""
    return [(len(m.group(1)), m.group(2).strip(), m.start()) for m in HEADING.finditer(prose(text))]


def section(text, title):
    """The text from the heading of that title to the next heading of its level or above."""
    found = [(level, offset) for level, name, offset in headings(text) if name == title]
    if len(found) != 1:
        raise AssertionError("%d headings titled %r" % (len(found), title))
    level, start = found[0]
    ends = [offset for other, _, offset in headings(text) if offset > start and other <= level]
    return text[start:ends[0] if ends else len(text)]


def anchor(title):
    """The anchor of a heading, as GitHub and most renderers make it: lower case, the marks dropped but for
    hyphens and underscores, each blank a hyphen."""
    title = title.strip().lower().replace("`", "")
    return re.sub(r"[^\w\- ]", "", title).replace(" ", "-")


def anchors(text):
    return {anchor(title) for _, title, _ in headings(text)}


def links(text):
    """(text, target) of every link outside code (fenced blocks and code spans), images left out."""
    return LINK.findall(CODE_SPAN.sub("", prose(text)))


def code_spans(text):
    """The contents of the code spans outside the fenced blocks."""
    return [span[1:-1] for span in CODE_SPAN.findall(prose(text))]
