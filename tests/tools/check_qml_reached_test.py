#!/usr/bin/env python3
"""The reached-QML check on planted trees: a file nothing reaches fails, files reached from C++ or
through reached QML files pass."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools/check_qml_reached.py"

MAIN_WINDOW = 'QUrl url() { return qmlUrl(QStringLiteral("app/Main.qml")); }\n'


def run_check(files):
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "ui/qml").mkdir(parents=True)
        for name, body in files.items():
            path = pathlib.Path(folder) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(body)
        result = subprocess.run([sys.executable, str(CHECK), folder], capture_output=True, text=True)
        return result.returncode, result.stdout


class QmlReachedCheckTest(unittest.TestCase):
    def test_files_nothing_reaches_fail(self):
        cases = [
            ("nothing names it", {}),
            ("only a C++ comment names it", {"ui/app/other.cpp": '// "pages/home/Orphan.qml" is gone\n'}),
            ("only a QML comment uses it", {"ui/qml/app/Main.qml": "Item {\n    // Orphan { }\n}\n"}),
            ("only a dead file uses it", {"ui/qml/kit/Dead.qml": "Item { Orphan { } }\n"}),
            ("only itself uses it", {"ui/qml/pages/home/Orphan.qml": "Item { Orphan { visible: false } }\n"}),
        ]
        for label, extra in cases:
            with self.subTest(label):
                files = {
                    "ui/app/main_window.cpp": MAIN_WINDOW,
                    "ui/qml/app/Main.qml": "Item { }\n",
                    "ui/qml/pages/home/Orphan.qml": "Item { }\n",
                }
                files.update(extra)
                code, out = run_check(files)
                self.assertEqual(code, 1, out)
                self.assertIn("ui/qml/pages/home/Orphan.qml: reached neither", out)
                self.assertNotIn("Main.qml", out)

    def test_reached_files_pass(self):
        code, out = run_check({
            "ui/app/main_window.cpp": MAIN_WINDOW,
            # Named by C++ by path, by file name or by bare name.
            "ui/pages/sheets.cpp": 'auto a = sheetUrl(QStringLiteral("ActionsSheet.qml"));\n'
                                   'auto b = file("qrc:/qt/qml/Loomtide/dialogs/%1.qml", "ConfirmDialog");\n',
            "ui/qml/app/Main.qml": "Window {\n    HomePage { }\n    property var theme: Theme.dark\n}\n",
            "ui/qml/pages/home/HomePage.qml": "Item { HomeTabArea { } }\n",
            "ui/qml/pages/home/HomeTabArea.qml": 'Loader { source: "TabBody.qml" }\n',
            "ui/qml/pages/home/TabBody.qml": "Item { }\n",
            "ui/qml/theme/Theme.qml": "pragma Singleton\nQtObject { }\n",
            "ui/qml/pages/clipboard/ActionsSheet.qml": "Item { }\n",
            "ui/qml/dialogs/ConfirmDialog.qml": "Item { }\n",
        })
        self.assertEqual(code, 0, out)

    def test_two_files_of_one_name_fail(self):
        code, out = run_check({
            "ui/app/main_window.cpp": MAIN_WINDOW,
            "ui/qml/app/Main.qml": "Item { Row { } }\n",
            "ui/qml/kit/Row.qml": "Item { }\n",
            "ui/qml/pages/Row.qml": "Item { }\n",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("ui/qml/pages/Row.qml: a second Row.qml", out)

    def test_the_real_tree_passes(self):
        result = subprocess.run([sys.executable, str(CHECK)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
