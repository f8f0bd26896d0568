#!/usr/bin/env python3
"""Fails when window code could show text from outside as markup.

Qt's Text and Label read their text as markup when it looks like markup (and then load the pictures
it names); the toolkit's ToolTip and Dialog title do too. So outside the kit's plain-text components
no QML file may use Text, Label, ToolTip (element or attached), a Dialog's title or a non-plain
textFormat, and every control's `text:` must be a catalogue text (I18n.catalog...) or go through
TextKit.escaped(...). The kit's own components (AppText, AppButton, AppToolTip) take any text.

Usage: check_plain_text.py [QML_ROOT]   (default: src/ui/qml of this checkout)
"""
import pathlib
import re
import sys

# Files that may draw text themselves, relative to the QML root: the kit's plain-text components,
# and the clipboard card's text view, the one place that shows styled text (the escaped clipboard
# text with its web and mail addresses as links).
ALLOWED_FILES = {
    "kit/AppText.qml",
    "kit/AppIcon.qml",
    "kit/AppButton.qml",
    "kit/AppToolTip.qml",
    "pages/clipboard/ClipboardTextView.qml",
}
# Kit components whose text is drawn as plain text, whatever it holds.
# LineLimitedText (theme/) cuts its text and draws it with AppText.
PLAIN_TEXT_COMPONENTS = {"AppText", "AppButton", "AppToolTip", "LineLimitedText"}
FORBIDDEN_ELEMENTS = {"Text", "Label", "ToolTip"}
CATALOGUE = r"I18n\.catalog(?:\.\w+)+(?:\([^()]*\))?"
SAFE_TEXT = re.compile(
    rf"""\s*(?:
        {CATALOGUE}
      | TextKit\.escaped\(.*\)
      | [\w.!]+(?:\s*[=!<>]=*\s*[\w."']+)?\s*\?\s*{CATALOGUE}\s*:\s*{CATALOGUE}
      | ""|''
    )\s*""",
    re.X,
)
PLAIN_FORMAT = re.compile(r"\s*(?:Text|TextEdit)\.PlainText\s*")


def strip_comments(source):
    """Blanks out comments, keeping strings, offsets and line numbers."""
    out = list(source)
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if c in "\"'`":
            quote = c
            i += 1
            while i < n and source[i] != quote:
                i += 2 if source[i] == "\\" else 1
            i += 1
        elif source.startswith("//", i):
            while i < n and source[i] != "\n":
                out[i] = " "
                i += 1
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for k in range(i, end):
                if out[k] != "\n":
                    out[k] = " "
            i = end
        else:
            i += 1
    return "".join(out)


def statement_end(source, start):
    """End of the binding value starting at `start`: a newline or ';' outside brackets, or the '}'
    that closes the enclosing element."""
    depth, i, n = 0, start, len(source)
    while i < n:
        c = source[i]
        if c in "\"'`":
            quote = c
            i += 1
            while i < n and source[i] != quote:
                i += 2 if source[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c in "\n;" and depth == 0:
            return i
        i += 1
    return n


TOKEN = re.compile(r"""
    (?P<string>"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|`(?:\\.|[^`\\])*`)
  | (?P<element>\b(?:[A-Za-z_]\w*\.)*[A-Z]\w*\s*\{)
  | (?P<binding>(?:^|(?<=[{;]))\s*(?:[A-Za-z_]\w*\.)*[a-z_]\w*\s*:(?!:))
  | (?P<open>\{)
  | (?P<close>\})
""", re.X | re.M)


def check_file(path, relative):
    source = strip_comments(path.read_text(encoding="utf-8"))
    problems = []

    def report(offset, message):
        line = source.count("\n", 0, offset) + 1
        problems.append(f"{relative}:{line}: {message}")

    stack = []  # element types; None for blocks and grouped properties
    pos = 0
    while True:
        match = TOKEN.search(source, pos)
        if not match:
            break
        pos = match.end()
        kind = match.lastgroup
        if kind == "element":
            name = match.group().rstrip("{").strip()
            stack.append(name)
            short = name.split(".")[-1]
            if short in FORBIDDEN_ELEMENTS:
                report(match.start(), f"{short} shows outside text as markup: use AppText / AppToolTip")
        elif kind == "open":
            stack.append(None)
        elif kind == "close":
            if stack:
                stack.pop()
        elif kind == "binding":
            name = match.group().strip().rstrip(":").strip()
            end = statement_end(source, pos)
            value = source[pos:end]
            element = stack[-1] if stack else None
            if element is None:
                continue
            short = element.split(".")[-1]
            if name.startswith("ToolTip."):
                report(match.start(), "the toolkit's tool tip shows its text as markup: use AppToolTip")
            elif name == "title" and short.endswith("Dialog"):
                report(match.start(), "a Dialog's title shows as markup: give the dialog its own header")
            elif name == "textFormat" and not PLAIN_FORMAT.fullmatch(value):
                report(match.start(), f"textFormat {value.strip()} outside the allowed files")
            elif name == "text" and short not in PLAIN_TEXT_COMPONENTS and not SAFE_TEXT.fullmatch(value):
                report(match.start(), f"{short}.text is not a catalogue text: {value.strip()} "
                                      "(use AppText, AppButton or TextKit.escaped)")
    # Attached tool tips used as calls (ToolTip.show(...)).
    for match in re.finditer(r"\bToolTip\.show\s*\(", source):
        report(match.start(), "the toolkit's tool tip shows its text as markup: use AppToolTip")
    return problems


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src/ui/qml"
    if not root.is_dir():
        print(f"check_plain_text: no folder {root}", file=sys.stderr)
        return 2
    problems = []
    checked = 0
    for path in sorted(root.rglob("*.qml")):
        relative = path.relative_to(root).as_posix()
        if relative in ALLOWED_FILES:
            continue
        checked += 1
        problems += check_file(path, relative)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_plain_text: {len(problems)} problem(s) in {root}", file=sys.stderr)
        return 1
    print(f"check_plain_text: {checked} QML files checked, no text shown as markup")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
