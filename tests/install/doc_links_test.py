#!/usr/bin/env python3
"""The README and the pages of doc/ hold no broken link: every relative
link names a file of the source tree, every #anchor a heading of the page it
points into (as the usual Markdown renderers make anchors), and every page of
doc/ is reached from the README.
    doc_links_test.py SOURCE_DIR"""
import pathlib
import re
import sys

LINK = re.compile(r'\[[^\]]*\]\(([^)\s]+)\)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')


def prose_lines(text):
    """The lines outside fenced and indented code blocks, code spans blanked."""
    fenced = False
    for number, line in enumerate(text.split('\n'), 1):
        if line.startswith('```'):
            fenced = not fenced
            continue
        if fenced or line.startswith('    ') and not line.lstrip().startswith(('-', '|', '[')):
            continue
        yield number, re.sub(r'`[^`]*`', lambda m: ' ' * len(m.group(0)), line)


def slug(heading):
    text = heading.lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path):
    seen = {}
    result = set()
    fenced = False
    for line in path.read_text(encoding='utf-8').split('\n'):
        if line.startswith('```'):
            fenced = not fenced
            continue
        match = None if fenced else HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f'{base}-{count}')
    return result


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    pages = [source / 'README.md'] + sorted((source / 'doc').glob('*.md'))
    faults = []
    reached = set()
    for page in pages:
        for number, line in prose_lines(page.read_text(encoding='utf-8')):
            for target in LINK.findall(line):
                if re.match(r'[a-z]+:', target):
                    continue  # another site: not checked offline
                file_part, _, anchor = target.partition('#')
                linked = (page.parent / file_part).resolve() if file_part else page
                where = f'{page.relative_to(source)}:{number}: {target}'
                if not linked.exists():
                    faults.append(f'{where}: no such file')
                    continue
                if page.name == 'README.md':
                    reached.add(linked)
                if anchor and linked.suffix == '.md' and anchor not in anchors(linked):
                    faults.append(f'{where}: no heading makes the anchor "{anchor}"')
    for page in pages[1:]:
        if page not in reached:
            faults.append(f'{page.relative_to(source)}: the README links no path to it')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
