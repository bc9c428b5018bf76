#!/usr/bin/env python3
"""Every relative link of README.md and docs/*.md leads somewhere: the file
it names exists, and a #fragment names a heading of the page it points to
(as GitHub makes anchors of headings).  Links to web addresses are left
alone.  Prints each broken link and exits 1 when there is one.
    doc_links_test.py SOURCE_DIR"""
import pathlib
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
FENCE = re.compile(r"^(```|~~~)")


def prose(page):
    """The lines of a page outside its code blocks."""
    inside = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            inside = not inside
        elif not inside:
            yield line


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped but
    hyphens and underscores, each space a hyphen."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    return {anchor(line.lstrip("#")) for line in prose(page) if re.match(r"^#{1,6} ", line)}


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    broken = []
    for page in pages:
        for line in prose(page):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                path, _, fragment = target.partition("#")
                dest = (page.parent / path).resolve() if path else page
                name = f"{page.relative_to(root)}: {target}"
                if not dest.exists():
                    broken.append(f"{name}: no {path}")
                elif fragment and dest.suffix == ".md" and fragment not in anchors(dest):
                    broken.append(f"{name}: no heading #{fragment} in {dest.relative_to(root)}")
    for line in broken:
        print("broken link:", line)
    print(f"{len(pages)} pages, {len(broken)} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
