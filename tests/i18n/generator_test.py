#!/usr/bin/env python3
"""Runs the catalogue generator on altered copies of assets/i18n and checks what it accepts."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(ROOT, "tools", "gen_i18n_catalog.py")
ASSETS = os.path.join(ROOT, "assets", "i18n")
COUNT_LINE = "212 keys: 181 plain, 29 with parameters, 1 plural, 1 list; 36 sections"


class Fixture:
    def __init__(self):
        self.dir = tempfile.mkdtemp()
        self.input = os.path.join(self.dir, "in")
        shutil.copytree(ASSETS, self.input)

    def edit(self, tag, change):
        path = os.path.join(self.input, f"{tag}.json")
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        change(data)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)

    def run(self, generate=False):
        args = [sys.executable, TOOL, "--input-dir", self.input]
        if generate:
            args += ["--output-dir", os.path.join(self.dir, "out")]
        return subprocess.run(args, capture_output=True, text=True)

    def generated(self, name):
        with open(os.path.join(self.dir, "out", "i18n", name), encoding="utf-8") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.dir)


def drop(path):
    def change(data):
        node = data
        parts = path.split(".")
        for p in parts[:-1]:
            node = node[p]
        del node[parts[-1]]
    return change


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.fx = Fixture()

    def tearDown(self):
        self.fx.cleanup()

    def test_real_catalogue_passes_and_prints_the_counts(self):
        result = self.fx.run(generate=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), COUNT_LINE)
        self.assertIn("class TextCatalogHome : public QObject", self.fx.generated("text_catalog.h"))

    def test_bad_files_fail_naming_the_key(self):
        def set_(path, value):
            def change(data):
                node = data
                parts = path.split(".")
                for p in parts[:-1]:
                    node = node.setdefault(p, {})
                node[parts[-1]] = value
            return change

        cases = [
            ("wrong parameter", "de", set_("errors.offline", "{name} ist offline"), "errors.offline"),
            ("missing parameter", "fr", set_("about.version", "Version"), "about.version"),
            ("unknown key", "ja", set_("home.noSuchKey", "x"), "home.noSuchKey"),
            ("unknown section", "ja", set_("nowhere.text", "x"), "nowhere"),
            ("alias in a locale", "de", set_("home.copy", {"$ref": "selection.copy"}), "home.copy"),
            ("alias target in a locale", "de", set_("home.paste", {"$ref": "selection.copy"}), "home.paste"),
            ("text for an alias key", "de", set_("common.add", "Hinzufügen"), "common.add"),
            ("plural form with a wrong parameter", "de",
             set_("home.fileCount", {"one": "{count} Datei • {size}", "other": "{n} Dateien • {size}"}),
             "home.fileCount"),
            ("plural without other", "de", set_("home.fileCount", {"one": "{n} Datei • {size}"}), "home.fileCount"),
            ("short platform list", "de", set_("platformNames", ["Android"]), "platformNames"),
            ("missing text", "de", drop("home.options"), "home.options", "missing"),
            ("missing text in a nested section", "ja", drop("settings.themeModes.dark"), "settings.themeModes.dark",
             "missing"),
            ("kept-English key translated", "it", set_("settings.clearNow", "Cancella ora"), "settings.clearNow"),
            # Nothing is pending any more: a new key lands with its text in every language.
            ("pending key", "de", lambda d: (drop("home.options")(d), d.update({"$pending": ["home.options"]})),
             "home.options", "pending"),
            ("pending key that is translated", "zh-Hant", lambda d: d.update({"$pending": ["history.title"]}),
             "history.title", "pending"),
            ("pending kept-English key", "pl", lambda d: d.update({"$pending": ["pairingRequestPage.approve"]}),
             "pairingRequestPage.approve", "pending"),
            ("empty pending list", "fr", lambda d: d.update({"$pending": []}), "$pending", "pending"),
            ("English wrong parameter name", "en", set_("errors.offline", "{who} is offline"), "errors.offline"),
            ("alias to a missing key", "en", set_("common.copy", {"$ref": "selection.nothing"}), "common.copy"),
            # Rows from here on also name the check that must refuse the file.
            ("missing placeholder in a given text", "ko",
             set_("errors.pairingFailedCode", "{device}: 오류 코드로 페어링에 실패했습니다"), "errors.pairingFailedCode",
             "differ from English"),
            ("extra placeholder", "tr", set_("notifications.waitingApproval", "{device} üzerinde {code} onay bekleniyor"),
             "notifications.waitingApproval", "differ from English"),
            ("placeholder twice", "de", set_("errors.offline", "{device} ist offline ({device})"), "errors.offline",
             "differ from English"),
            ("extra placeholder in a plural form", "pl",
             set_("home.fileCount", {"one": "{n} plik • {size}", "few": "{n} pliki • {size} {code}",
                                     "many": "{n} plików • {size}", "other": "{n} pliku • {size}"}),
             "home.fileCount", "form few has parameters"),
            ("dropped product name", "de",
             set_("cameraAccess.explanation", "Erlauben Sie der App, die Kamera zum Aufnehmen von Fotos zu verwenden."),
             "cameraAccess.explanation", "Loomtide is missing"),
            ("product name in other letters", "ru",
             set_("home.hiddenDevicesHint", "Отфильтрованные и скрытые устройства отображаются здесь. Если устройство "
                  "не отображается, убедитесь, что оно находится в той же сети, на нем открыт Лумтайд и оно не "
                  "заблокировано брандмауэром."), "home.hiddenDevicesHint", "Loomtide is missing"),
            ("dropped product name in an inflecting language", "fi",
             set_("cameraAccess.explanation", "Salli sovelluksen käyttää kameraa kuvien ottamiseen."),
             "cameraAccess.explanation", "Loomtide is missing"),
            ("missing plural form", "ru",
             set_("home.fileCount", {"one": "{n} файл • {size}", "few": "{n} файла • {size}",
                                     "other": "{n} файлов • {size}"}), "home.fileCount", "missing many"),
            ("extra plural form", "de",
             set_("home.fileCount", {"one": "{n} Datei • {size}", "few": "{n} Dateien • {size}",
                                     "other": "{n} Dateien • {size}"}), "home.fileCount",
             "not used in this language: few"),
            ("one form where the language has only other", "ja",
             set_("home.fileCount", {"one": "{n} ファイル • {size}", "other": "{n} ファイル • {size}"}),
             "home.fileCount", "not used in this language: one"),
            ("CLDR forms imposed", "ar",
             set_("home.fileCount", {"one": "{n} ملف • {size}", "two": "{n} ملفان • {size}",
                                     "few": "{n} ملفات • {size}", "many": "{n} ملفًا • {size}",
                                     "other": "{n} ملف • {size}"}), "home.fileCount", "missing zero"),
            ("English plural with a form English lacks", "en",
             set_("home.fileCount", {"zero": "{n} files • {size}", "one": "{n} file • {size}",
                                     "other": "{n} files • {size}"}), "home.fileCount", "not used in this language"),
            ("unlisted English copy", "de", set_("common.cancel", "Cancel"), "common.cancel", "identical to English"),
            ("unlisted English copy with parameters", "es",
             set_("errors.noPastePermission", "{device}: No paste permission"), "errors.noPastePermission",
             "identical to English"),
            ("English copy listed for another language", "fr", set_("home.textSize", "Text • {size}"),
             "home.textSize", "identical to English"),
            ("English plural copy", "nl",
             set_("home.fileCount", {"one": "{n} file • {size}", "other": "{n} files • {size}"}), "home.fileCount",
             "identical to English"),
            ("listed but translated", "de", lambda d: d["$sameAsEnglish"].append("common.cancel"), "common.cancel",
             "differs from English"),
            ("listed but missing", "de", lambda d: (drop("home.options")(d), d["$sameAsEnglish"].append("home.options")),
             "home.options", "has no text in this file"),
            ("listed but kept English", "ko", lambda d: d.update({"$sameAsEnglish": ["diagnostics.os"]}),
             "diagnostics.os", "has no text in this file"),
            ("listed twice", "sv", lambda d: d["$sameAsEnglish"].append("home.textSize"), "home.textSize",
             "listed twice"),
            ("allow-list not a list", "de", lambda d: d.update({"$sameAsEnglish": "home.textSize"}),
             "$sameAsEnglish", "a list of key paths"),
            ("empty text", "es", set_("common.cancel", ""), "common.cancel", "empty or only blanks"),
            ("only blanks", "uk", set_("history.title", " \u00a0\u200b "), "history.title", "empty or only blanks"),
            ("blank list entry", "el",
             set_("platformNames", ["Android", "iOS", "Mac", "Windows", "Linux", "  ", "Αυτή η Συσκευή"]),
             "platformNames", "entry 5: empty or only blanks"),
            ("French colon without a blank", "fr", set_("errors.busyPairing", "{device}: Occupé par une autre demande"),
             "errors.busyPairing", "blank before the colon"),
            ("French colon glued to the device further in", "fr",
             set_("errors.couldNotPaste", "Impossible de coller vers {device}: {error}"), "errors.couldNotPaste",
             "blank before the colon"),
            ("French text that lost its colon", "fr",
             set_("errors.noPastePermission", "{device} Pas de permission de coller"), "errors.noPastePermission",
             "blank before the colon"),
            ("product name changed", "tr", set_("appName", "Loomtide App"), "appName", "the same in every language"),
        ]
        for label, tag, change, key, *message in cases:
            with self.subTest(label):
                fx = Fixture()
                try:
                    fx.edit(tag, change)
                    result = fx.run()
                    self.assertNotEqual(result.returncode, 0, label)
                    self.assertIn(f"{tag}.json: {key}", result.stderr, label)
                    for m in message:
                        self.assertIn(m, result.stderr, label)
                finally:
                    fx.cleanup()

    def test_what_the_checks_accept(self):
        def set_(path, value):
            def change(data):
                node = data
                parts = path.split(".")
                for p in parts[:-1]:
                    node = node.setdefault(p, {})
                node[parts[-1]] = value
            return change

        cases = [
            ("French no-break space before the colon", "fr",
             set_("errors.busyPairing", "{device}\u00a0: Occupé par une autre demande")),
            ("French narrow no-break space", "fr", set_("errors.noPastePermission", "{device}\u202f: Pas de permission")),
            ("product name inflected", "tr", set_("cameraAccess.explanation", "Loomtide’a kamera izni verin.")),
            ("product name where English has none", "de", set_("common.cancel", "Loomtide abbrechen")),
            ("listed English copy", "de", set_("common.cancel", "Cancel")),
        ]
        for label, tag, change in cases:
            with self.subTest(label):
                fx = Fixture()
                try:
                    fx.edit(tag, change)
                    if label == "listed English copy":
                        fx.edit(tag, lambda d: d["$sameAsEnglish"].append("common.cancel"))
                    result = fx.run()
                    self.assertEqual(result.returncode, 0, f"{label}: {result.stderr}")
                finally:
                    fx.cleanup()

    def test_a_changed_key_count_fails_the_check(self):
        def drop(data):
            del data["home"]["showLess"]
        self.fx.edit("en", drop)
        result = self.fx.run()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("211 keys: 180 plain", result.stdout)
        self.assertIn("plain 180 (expected 181)", result.stderr)

    def test_aliases_resolve_per_locale(self):
        # The alias shows its target's text in each language; a key a language keeps in English is left to
        # the English catalogue rather than copied.
        def translate(data):
            data.setdefault("common", {})["edit"] = "Bearbeiten (geändert)"
        self.fx.edit("de", translate)
        result = self.fx.run(generate=True)
        self.assertEqual(result.returncode, 0, result.stderr)

        def section(tag, cls):
            text = self.fx.generated(f"text_catalog_{tag}.cpp")
            body = text[text.index(f"class {cls}"):]
            return body[:body.index("};")]
        dialog = section("de", "TextCatalogTextEditDialogDe")
        self.assertIn('QString title() const override', dialog)
        self.assertIn('QStringLiteral("Bearbeiten (geändert)")', dialog)
        page = section("pl", "TextCatalogPairingRequestPagePl")
        self.assertNotIn("approve()", page)
        self.assertIn("decline()", page)


if __name__ == "__main__":
    unittest.main()
