#!/usr/bin/env python3
"""The plain-text check on planted QML files: what it must refuse and what it must let through."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
CHECK = ROOT / "tools/check_plain_text.py"


def run_check(files):
    with tempfile.TemporaryDirectory() as folder:
        for name, body in files.items():
            path = pathlib.Path(folder) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("import QtQuick\nimport QtQuick.Controls\nimport Loomtide\n" + body)
        result = subprocess.run([sys.executable, str(CHECK), folder], capture_output=True, text=True)
        return result.returncode, result.stdout


class PlainTextCheckTest(unittest.TestCase):
    def assertRefused(self, body, needle):
        code, out = run_check({"pages/devices/Row.qml": body})
        self.assertEqual(code, 1, out)
        self.assertIn("pages/devices/Row.qml:", out)
        self.assertIn(needle, out)

    def assertAccepted(self, files):
        code, out = run_check(files)
        self.assertEqual(code, 0, out)

    def test_a_planted_label_with_a_peer_alias_fails(self):
        self.assertRefused("Item {\n    Label { text: model.alias }\n}\n", "Label shows outside text as markup")

    def test_refused_forms(self):
        cases = [
            ("Column {\n    Text {\n        text: I18n.catalog.home.copy\n    }\n}\n", "Text shows"),
            ("Item { Controls.Label { } }\n", "Label shows"),
            ("Item { ToolTip { text: I18n.catalog.home.copy } }\n", "ToolTip shows"),
            ("Button { ToolTip.text: model.alias; ToolTip.visible: hovered }\n", "tool tip"),
            ("Button { onHoveredChanged: ToolTip.show(model.alias) }\n", "tool tip"),
            ("Dialog { title: model.alias }\n", "Dialog's title"),
            ("Button { text: model.alias }\n", "Button.text is not a catalogue text"),
            ("CheckBox {\n    text: \"Keep \" + name\n}\n", "CheckBox.text"),
            ("AppText { text: alias; textFormat: Text.RichText }\n", "textFormat"),
            ("Item { property Component row: Label { text: alias } }\n", "Label shows"),
        ]
        for body, needle in cases:
            with self.subTest(body=body):
                self.assertRefused(body, needle)

    def test_accepted_forms(self):
        self.assertAccepted({
            "pages/home/Card.qml": (
                "Column {\n"
                "    // Label { text: model.alias } in a comment is fine\n"
                "    AppText { text: model.alias; elide: Text.ElideRight; textFormat: Text.PlainText }\n"
                "    AppButton { text: model.alias }\n"
                "    AppToolTip { text: model.alias }\n"
                "    Button { text: I18n.catalog.common.ok; onClicked: { var t = \"Label { }\" } }\n"
                "    Button { text: busy ? I18n.catalog.common.cancel : I18n.catalog.errors.offline(name) }\n"
                "    CheckBox { text: TextKit.escaped(model.alias) }\n"
                "    TextField { placeholderText: I18n.catalog.home.copy }\n"
                "    font { pixelSize: 12 }\n"
                "}\n"),
            # The kit's components and the clipboard's styled text view draw text themselves.
            "kit/AppText.qml": "Text { textFormat: Text.PlainText }\n",
            "pages/clipboard/ClipboardTextView.qml": "Text { textFormat: Text.RichText; text: html }\n",
        })

    def test_the_checkout_passes(self):
        result = subprocess.run([sys.executable, str(CHECK)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
