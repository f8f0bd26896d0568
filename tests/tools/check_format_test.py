#!/usr/bin/env python3
"""The format check on a planted tree (a file that differs fails, by name) and on the real tree."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools/check_format.py"


def run_check(root):
    result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout


class FormatCheckTest(unittest.TestCase):
    def test_planted_files(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            shutil.copy(ROOT / ".clang-format", root / ".clang-format")
            (root / "src/core").mkdir(parents=True)
            (root / "tests").mkdir()
            (root / "src/core/good.h").write_text("int x;\n")
            (root / "tests/notes.txt").write_text("int  x ;\n")
            self.assertEqual(run_check(root), (0, ""))
            (root / "tests/bad.cpp").write_text("int  f( ) {return 1;}\n")
            code, out = run_check(root)
            self.assertEqual(code, 1, out)
            self.assertIn("not formatted: tests/bad.cpp", out)
            self.assertNotIn("good.h", out)

    def test_the_tree_is_formatted(self):
        code, out = run_check(ROOT)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
