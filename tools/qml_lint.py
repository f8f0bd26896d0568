#!/usr/bin/env python3
"""Fails on what qmllint finds in the window's QML: a binding to a property that does not exist, a
property read from a typed object that it lacks, an unknown type, a required property left unset.

It builds the QML module's lint target (ui_qmllint_json, made by qt_add_qml_module; its settings are
src/ui/qml/.qmllint.ini) and reads the report. Qt 6.4's qmllint also reports a few things that are
right as written; those are listed below by file and message, each with why, and pass.

Usage: qml_lint.py [BUILD_DIR]   (default: build/ of this checkout)
"""
import json
import pathlib
import subprocess
import sys

WIDENED_ITEM = "a property typed Item (or a Controls slot) holds one of the window's own components"
KNOWN = {
    # Item-typed properties and Controls' contentItem hold components with more properties.
    ("dialogs/MessageSheet.qml", 'Property "text" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("dialogs/MessageSheet.qml", 'Property "font" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("dialogs/MessageSheet.qml", 'Property "contentColor" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("kit/FocusRing.qml", 'Property "visualFocus" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/DialogRoute.qml", 'Property "popupClosed" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/NavigatorHost.qml", 'Property "transition" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/OverlayPageRoute.qml", 'Property "direction" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/OverlayPageRoute.qml", 'Property "popupMoving" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/OverlayPageRoute.qml", 'Property "popupClosed" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/SheetRoute.qml", 'Property "popupClosed" not found on type "QQuickItem"'): WIDENED_ITEM,
    ("navigation/SnackBarHost.qml", 'Property "color" not found on type "QQuickItem"'): WIDENED_ITEM,
    # JavaScript's own members of values qmllint 6.4 types by their C++ side.
    ("dialogs/TextEditDialog.qml", 'Property "start" not found on type "QVariantMap"'):
        "DialogRules.urlSelection's map, read by its keys",
    ("pages/about/AboutPage.qml", 'Property "toString" not found on type "QUrl"'): "a url's toString()",
    ("pages/history/HistoryRow.qml", 'Property "toString" not found on type "QUrl"'): "a url's toString()",
    ("pages/cropper/ImageCropperPage.qml",
     'Property "callLater" is a QJSValue property. It may or may not be a method. '
     "Use a regular Q_INVOKABLE instead."): "Qt.callLater",
    ("pages/welcome/WelcomePage.qml",
     'Property "callLater" is a QJSValue property. It may or may not be a method. '
     "Use a regular Q_INVOKABLE instead."): "Qt.callLater",
    # Types qmllint 6.4 does not know from Qt's own modules.
    ("app/Main.qml",
     'No type found for property "locale". This may be due to a missing import statement or incomplete '
     "qmltypes files."): "Window.locale is typed QLocale, which QtQuick's type files do not describe",
    ("pages/welcome/LanguageSelector.qml",
     'Type "QQmlInstanceModel" of property "delegateModel" not found. This is likely due to a missing '
     "dependency entry or a type not being exposed declaratively."): "ComboBox.delegateModel",
    # A grouped binding through an alias to an inner control ("field.enabled").
    ("pages/settings/NetworkSettingsDialog.qml", "'field' is used but it is not resolved"):
        "Field's field is an alias to its TextField",
    ("pages/settings/NetworkSettingsDialog.qml",
     'Binding assigned to "enabled", but no property "enabled" exists in the current element.'):
        "Field's field is an alias to its TextField",
    # An animation on a property declared with its first value.
    ("devices/DevicePlaceholder.qml", 'Cannot combine value source and binding on property "shimmer"'):
        "the value it starts from",
    ("devices/ProgressRing.qml", 'Cannot combine value source and binding on property "breath"'):
        "the value it starts from",
}


def main(argv):
    checkout = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(argv[1]) if len(argv) > 1 else checkout / "build"
    report = build / "ui_qmllint.json"
    report.unlink(missing_ok=True)
    # qmllint ends with a failure whenever it reports anything: the report says what.
    subprocess.run(["cmake", "--build", str(build), "--target", "ui_qmllint_json"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    if not report.is_file():
        print(f"qml_lint: qmllint wrote no report ({report})", file=sys.stderr)
        return 2
    root = (checkout / "src/ui/qml").as_posix() + "/"
    problems = []
    seen = set()
    files = json.loads(report.read_text())["files"]
    for entry in files:
        name = entry["filename"]
        relative = name[len(root):] if name.startswith(root) else name
        for warning in entry.get("warnings", []):
            if warning.get("type") not in ("warning", "critical"):
                continue
            key = (relative, warning["message"])
            if key in KNOWN:
                seen.add(key)
                continue
            problems.append(f"{relative}:{warning.get('line', 0)}:{warning.get('column', 0)}: {warning['message']}")
    for problem in problems:
        print(problem)
    for key in sorted(set(KNOWN) - seen):
        print(f"qml_lint: no longer reported, drop it from the list: {key[0]}: {key[1]}")
    if problems:
        print(f"qml_lint: {len(problems)} problem(s) in the window's QML", file=sys.stderr)
        return 1
    print(f"qml_lint: {len(files)} QML files checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
