#!/usr/bin/env python3
"""Every relative link of README.md and docs/*.md leads somewhere: the file or folder exists,
and an #anchor names a heading of the page it points into.

Usage: check_links.py SOURCE_DIR
"""
import os
import re
import sys

import doc_pages

INLINE_CODE = re.compile(r"(`+).*?\1")
LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s*\[[^\]]+\]:\s*(\S+)")
EXTERNAL = re.compile(r"^[a-z][a-z0-9+.-]*:", re.IGNORECASE)


def targets(page):
    """(line, target) for every link of the page's prose."""
    for number, text in doc_pages.parse(page)[1]:
        text = INLINE_CODE.sub("", text)
        for match in LINK.finditer(text):
            yield number, match.group(1)
        reference = REFERENCE.match(text)
        if reference:
            yield number, reference.group(1)


def fault(page, target, anchors):
    """Why the link does not resolve, or None."""
    path, _, name = target.partition("#")
    place = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
    if not os.path.exists(place):
        return "no such file or folder: %s" % place
    if name and not place.endswith(".md"):
        return "an anchor into a page that is not Markdown"
    if name and name not in anchors(place):
        return "no heading of %s makes the anchor #%s" % (os.path.basename(place), name)
    return None


def main(source_dir):
    cache = {}

    def anchors(page):
        if page not in cache:
            cache[page] = doc_pages.anchors(page)
        return cache[page]

    faults = []
    checked = 0
    for page in doc_pages.pages(source_dir):
        for number, target in targets(page):
            if EXTERNAL.match(target):
                continue
            checked += 1
            why = fault(page, target, anchors)
            if why:
                faults.append("%s:%d: (%s) %s" % (os.path.relpath(page, source_dir), number, target, why))
    for line in faults:
        print(line)
    print("%d relative links checked, %d broken" % (checked, len(faults)))
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
