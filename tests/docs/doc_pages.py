"""The documentation's pages as the checkers read them: README.md and docs/*.md, their fenced
code blocks, their prose (everything outside code) and the anchors their headings make."""
import collections
import glob
import os
import re

Block = collections.namedtuple("Block", "page line info lines")  # line: the opening fence's, from 1

FENCE = re.compile(r"^( *)(`{3,}|~{3,})\s*(\S*)")


def pages(source_dir):
    """The documentation's pages, as paths."""
    return [os.path.join(source_dir, "README.md")] + sorted(glob.glob(os.path.join(source_dir, "docs", "*.md")))


def read(page):
    with open(page, encoding="utf-8") as f:
        return f.read().split("\n")


def parse(page):
    """(blocks, prose): the fenced blocks, their lines without the fence's indentation; and
    (line number, text) for every line outside them."""
    blocks, prose = [], []
    fence = None
    for number, text in enumerate(read(page), 1):
        if fence is None:
            opening = FENCE.match(text)
            if opening:
                fence = (len(opening.group(1)), opening.group(2), Block(page, number, opening.group(3), []))
            else:
                prose.append((number, text))
            continue
        indent, mark, block = fence
        if text.strip().startswith(mark[0] * len(mark)) and not text.strip().strip(mark[0]):
            blocks.append(block)
            fence = None
        else:
            block.lines.append(text[indent:] if text[:indent].strip() == "" else text)
    if fence is not None:
        raise ValueError("%s:%d: a code block that is never closed" % (page, fence[2].line))
    return blocks, prose


def anchor(heading):
    """The anchor a heading makes where the pages are shown: lower case, code marks and
    punctuation dropped, spaces as hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip().lower())
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(page):
    """Every anchor of a page; a repeated heading gets -1, -2, ... as the pages are shown."""
    seen = collections.Counter()
    found = set()
    for _, text in parse(page)[1]:
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", text)
        if not heading:
            continue
        name = anchor(heading.group(1))
        found.add(name if seen[name] == 0 else "%s-%d" % (name, seen[name]))
        seen[name] += 1
    return found
