#!/usr/bin/env python3
"""Fails when a library includes a header of a library to its right in the layer order:
core <- i18n <- network <- ui, desktop <- app <- harness. ui and desktop stand side by side and may
not use each other; harness (the tests' and the node's fakes) may use everything, nothing uses it.

Usage: check_layers.py [SOURCE_ROOT]   (default: the project's src/)
"""
import pathlib
import re
import sys

# What each layer may include, itself included.
ALLOWED = {
    "core": {"core"},
    "i18n": {"core", "i18n"},
    "network": {"core", "i18n", "network"},
    "ui": {"core", "i18n", "network", "ui"},
    "desktop": {"core", "i18n", "network", "desktop"},
    "app": {"core", "i18n", "network", "ui", "desktop", "app"},
    "harness": {"core", "i18n", "network", "ui", "desktop", "app", "harness"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def violations(src):
    found = []
    for layer, allowed in ALLOWED.items():
        folder = src / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in ALLOWED and match.group(1) not in allowed:
                    found.append(f"{path.relative_to(src)}:{number}: {layer} includes {match.group(1)}: {line.strip()}")
    return found


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not (src / "core").is_dir():
        print(f"check_layers: {src} holds no core/", file=sys.stderr)
        return 2
    found = violations(src)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) from a higher layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
