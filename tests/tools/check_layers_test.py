#!/usr/bin/env python3
"""The layer check on planted source trees: an upward include fails, the allowed ones pass."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools/check_layers.py"


def run_check(files):
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "core").mkdir()
        for name, body in files.items():
            path = pathlib.Path(folder) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(body)
        result = subprocess.run([sys.executable, str(CHECK), folder], capture_output=True, text=True)
        return result.returncode, result.stdout


class LayerCheckTest(unittest.TestCase):
    def test_upward_includes_fail(self):
        for name, include in [
            ("core/model/a.h", "network/http/client.h"),
            ("network/server/b.cpp", "ui/kit/text_kit.h"),
            ("ui/pages/c.cpp", "desktop/tray.h"),
            ("desktop/d.cpp", "ui/app/main_window.h"),
            ("i18n/e.cpp", "app/state_container.h"),
        ]:
            with self.subTest(name=name):
                code, out = run_check({name: f'#include "{include}"\n'})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{name}:1:", out)

    def test_allowed_includes_pass(self):
        code, out = run_check({
            "core/a.cpp": '#include "core/model/device.h"\n#include <QString>\n',
            "network/b.cpp": '#include "core/util/async.h"\n#include "i18n/catalog.h"\n',
            "ui/c.h": '#include "network/server/server_notifier.h"\n',
            "desktop/d.cpp": '#include "network/discovery/x.h"\n',
            "app/e.cpp": '#include "ui/app/main_window.h"\n#include "desktop/tray.h"\n',
            # A comment or a file of another kind is not an include.
            "core/f.cpp": '// #include "app/state_container.h"\n',
            "core/g.txt": '#include "app/state_container.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_the_real_tree_passes(self):
        result = subprocess.run([sys.executable, str(CHECK)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
