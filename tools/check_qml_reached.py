#!/usr/bin/env python3
"""Fails when a QML file of the window's module is reached by nothing, so a dead file cannot stay.

The module compiles in every .qml file below src/ui/qml, used or not. A file is reached when C++
names it in a string ("ConfirmDialog", "pages/about/AboutPage.qml") or a reached QML file uses its
type name; everything else is dead. Comments do not count.

Usage: check_qml_reached.py [SOURCE_ROOT]   (default: the project's src/)
"""
import pathlib
import re
import sys

QML_ROOT = pathlib.Path("ui/qml")
STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
TYPE_NAME = re.compile(r"\b[A-Z]\w*\b")
# A string or character literal (up to the line's end at most), or a comment.
COMMENT_OR_STRING = re.compile(r"""(["'`])(?:(?!\1)[^\\\n]|\\.)*\1?|//[^\n]*|/\*.*?(?:\*/|\Z)""", re.S)


def strip_comments(source):
    """Drops // and /* */ comments, keeping strings."""
    return COMMENT_OR_STRING.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'`" else " ", source)


def read(path):
    return strip_comments(path.read_text(encoding="utf-8", errors="replace"))


def unreached(src):
    qml_root = src / QML_ROOT
    files = {}
    for path in sorted(qml_root.rglob("*.qml")):
        files.setdefault(path.stem, []).append(path)

    # Named by C++: a string that is the name, or ends in "/name" or "name.qml".
    named = set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"} or qml_root in path.parents:
            continue
        for literal in STRING.findall(read(path)):
            stem = literal.rsplit("/", 1)[-1].removesuffix(".qml")
            if stem in files:
                named.add(stem)

    uses = {stem: set(TYPE_NAME.findall(read(paths[0]))) - {stem} for stem, paths in files.items()}
    reached = set()
    todo = sorted(named)
    while todo:
        stem = todo.pop()
        if stem in reached:
            continue
        reached.add(stem)
        todo.extend(sorted(name for name in uses[stem] if name in files and name not in reached))

    found = []
    for stem, paths in sorted(files.items()):
        for path in paths[1:]:
            found.append(f"{path.relative_to(src)}: a second {stem}.qml (types of one module need unique names)")
        if stem not in reached:
            found.append(f"{paths[0].relative_to(src)}: reached neither from C++ nor from a reached QML file")
    return found


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not (src / QML_ROOT).is_dir():
        print(f"check_qml_reached: {src} holds no {QML_ROOT}/", file=sys.stderr)
        return 2
    found = unreached(src)
    for line in found:
        print(line)
    if found:
        print(f"check_qml_reached: {len(found)} QML file(s) to delete or use", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
