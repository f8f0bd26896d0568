#!/usr/bin/env python3
"""Fails when a C++ file in the tree is not as .clang-format would write it, naming each file.
Fix with: clang-format -i <file>.

Usage: check_format.py [PROJECT_ROOT] [CLANG_FORMAT]
"""
import pathlib
import shutil
import subprocess
import sys

FOLDERS = ("src", "tests", "tools", "bench")
SUFFIXES = {".cpp", ".h"}


def sources(root):
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                yield path


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    tool = sys.argv[2] if len(sys.argv) > 2 else (shutil.which("clang-format-14") or shutil.which("clang-format"))
    if not tool:
        print("check_format: clang-format is not installed (scripts/install-deps test installs it)")
        return 1
    files = [str(path) for path in sources(root)]
    # One run over every file: --dry-run names each file that differs, in a warning of its own.
    result = subprocess.run([tool, "--dry-run", *files], capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stderr)
        print(f"check_format: {tool} failed")
        return 1
    named = {line.split(":", 1)[0] for line in result.stderr.splitlines() if ": warning:" in line or ": error:" in line}
    unformatted = sorted(pathlib.Path(name).resolve().relative_to(root.resolve()) for name in named)
    for path in unformatted:
        print(f"not formatted: {path}")
    if unformatted:
        print(f"check_format: {len(unformatted)} file(s) differ from .clang-format; run clang-format -i on them")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
