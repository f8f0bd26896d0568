#!/usr/bin/env python3
"""Checks the text catalogue files assets/i18n/<tag>.json and generates the typed C++ catalogue.

en.json holds every key. Every other locale holds a text for every key, except the few keys it
deliberately shows in English (KEEP_ENGLISH). Nothing may be left pending: a file with a "$pending"
list is refused, so a new key lands with its text in every language. {"$ref": "section.key"} makes a
key show another key's text in every language and is allowed in en.json only.

Every translation is checked before anything is generated:
- its parameters are those of the English text, each once;
- it is not empty or made of blanks only;
- it keeps the product name wherever the English text has it (inflected forms such as
  "Loomtiden" count, since the name only has to occur in the text);
- French puts a blank before the colon of every text whose English reads "{device}: ...";
- the plural carries exactly the forms PLURAL_FORMS_BY_LOCALE lists for the language;
- a text identical to the English one is a forgotten translation unless the locale file lists its
  key under "$sameAsEnglish" (for example "Text • {size}" in German, "Image" in French). The list
  takes key paths ("section.key"), and every key on it must hold a text equal to English.
"""
import argparse
import json
import os
import re
import sys
import unicodedata

LOCALES = [  # (AppLocale value, tag, class suffix), in enumeration order
    ("en", "en", ""), ("ar", "ar", "Ar"), ("cs", "cs", "Cs"), ("de", "de", "De"), ("el", "el", "El"),
    ("es", "es", "Es"), ("fi", "fi", "Fi"), ("fr", "fr", "Fr"), ("id", "id", "Id"), ("it", "it", "It"),
    ("ja", "ja", "Ja"), ("ko", "ko", "Ko"), ("nl", "nl", "Nl"), ("pl", "pl", "Pl"), ("pt", "pt", "Pt"),
    ("ro", "ro", "Ro"), ("ru", "ru", "Ru"), ("sv", "sv", "Sv"), ("tr", "tr", "Tr"), ("uk", "uk", "Uk"),
    ("zhHans", "zh-Hans", "ZhHans"), ("zhHant", "zh-Hant", "ZhHant"),
]

# Keys that these languages deliberately show in English.
KEEP_ENGLISH = {
    "it": {"notifications.portChanged", "settings.clearNow"},
    "ko": {"diagnostics.os"},
    "cs": {"home.refresh"},
    "pl": {"pairingRequestPage.approve"},
}

# The plural forms each language supplies. The rule only ever picks zero, one or other; the rest are
# carried for completeness, so this is the languages' own list, not a plural-rule database's.
PLURAL_FORMS_BY_LOCALE = {
    "en": ("one", "other"),
    "ar": ("zero", "one", "two", "few", "many", "other"),
    "cs": ("one", "few", "other"),
    "de": ("one", "other"), "el": ("one", "other"), "es": ("one", "other"), "fi": ("one", "other"),
    "fr": ("one", "other"), "id": ("one", "other"), "it": ("one", "other"),
    "ja": ("other",), "ko": ("other",),
    "nl": ("one", "other"),
    "pl": ("one", "few", "many", "other"),
    "pt": ("one", "other"),
    "ro": ("one", "few", "other"),
    "ru": ("one", "few", "many", "other"),
    "sv": ("one", "other"), "tr": ("one", "other"),
    "uk": ("one", "few", "many", "other"),
    "zhHans": ("one", "other"), "zhHant": ("one", "other"),
}

PRODUCT_NAME = "Loomtide"
# Keys whose text is the same in every language by definition.
SAME_EVERYWHERE = {"appName"}
# What counts as the blank French puts before a colon.
FRENCH_BLANKS = (" ", "\u00a0", "\u202f")

EXPECTED = {"keys": 212, "plain": 181, "param": 29, "plural": 1, "list": 1, "sections": 36}

INT_PARAMS = {"n", "count", "port", "code"}
TEXT_PARAMS = {"device", "error", "name", "version", "size"}
PLURAL_FORMS = ["zero", "one", "two", "few", "many", "other"]
LIST_LENGTH = 7
CPP_KEYWORDS = {"delete", "default", "new", "class", "operator", "template", "this", "switch", "case",
                "register", "private", "public", "protected", "namespace", "signals", "slots", "emit"}
PARAM_RE = re.compile(r"\{([A-Za-z]+)\}")


class CatalogError(Exception):
    pass


def fail(where, key, message):
    raise CatalogError(f"{where}: {key}: {message}" if key else f"{where}: {message}")


def load_json(path, where):
    def no_duplicates(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                fail(where, k, "duplicate key")
            seen[k] = v
        return seen
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_duplicates)
    except json.JSONDecodeError as e:
        fail(where, None, f"not valid JSON ({e})")


def params_of(text):
    return PARAM_RE.findall(text)


class Key:
    def __init__(self, path, name, kind, value, params, target=None):
        self.path, self.name, self.kind, self.value, self.params, self.target = path, name, kind, value, params, target

    @property
    def cpp_name(self):
        return self.name + "_" if self.name in CPP_KEYWORDS else self.name


class Section:
    def __init__(self, path, name):
        self.path, self.name = path, name
        self.keys = []
        self.children = []

    @property
    def cls(self):
        parts = self.path.split(".") if self.path else []
        return "TextCatalog" + "".join(p[0].upper() + p[1:] for p in parts)

    @property
    def needs_root(self):
        return bool(self.path) and (any(k.kind == "plural" for k in self.keys) or bool(self.children))

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()


def is_plural_object(value):
    return isinstance(value, dict) and value and all(k in PLURAL_FORMS for k in value)


def parse_english(data, where):
    keys = {}

    def build(node, path):
        sec = Section(path, path.split(".")[-1] if path else "")
        for name, value in node.items():
            full = f"{path}.{name}" if path else name
            if not re.fullmatch(r"[a-z][A-Za-z0-9]*", name):
                fail(where, full, "key names are lowerCamelCase")
            if isinstance(value, dict) and "$ref" in value:
                if set(value) != {"$ref"} or not isinstance(value["$ref"], str):
                    fail(where, full, 'an alias is {"$ref": "section.key"} and nothing else')
                k = Key(full, name, "alias", None, None, value["$ref"])
            elif is_plural_object(value):
                if "other" not in value:
                    fail(where, full, "a plural needs the other form")
                forms = {}
                for form, text in value.items():
                    if not isinstance(text, str):
                        fail(where, full, f"plural form {form} is not a text")
                    forms[form] = text
                plist = params_of(next(iter(forms.values())))
                k = Key(full, name, "plural", forms, plist)
            elif isinstance(value, dict):
                child = build(value, full)
                sec.children.append(child)
                continue
            elif isinstance(value, list):
                if len(value) != LIST_LENGTH or not all(isinstance(t, str) for t in value):
                    fail(where, full, f"a list holds {LIST_LENGTH} texts")
                k = Key(full, name, "list", value, [])
            elif isinstance(value, str):
                plist = params_of(value)
                k = Key(full, name, "param" if plist else "plain", value, plist)
            else:
                fail(where, full, "a text, a list, a plural or an alias was expected")
            for p in k.params or []:
                if p not in INT_PARAMS and p not in TEXT_PARAMS:
                    fail(where, full, f"unknown parameter {{{p}}}")
            if k.params is not None and len(set(k.params)) != len(k.params):
                fail(where, full, "a parameter appears twice")
            keys[full] = k
            sec.keys.append(k)
        return sec

    for top in data:
        if top.startswith("$"):
            fail(where, top, "en.json takes no $ entries")
    root = build(data, "")
    # Aliases point at a real text, never at another alias, and take its kind and parameters.
    for k in keys.values():
        if k.kind != "alias":
            continue
        t = keys.get(k.target)
        if t is None:
            fail(where, k.path, f"alias to unknown key {k.target}")
        if t.kind not in ("plain", "param"):
            fail(where, k.path, f"alias to {k.target}, which is not a plain text or a text with parameters")
        k.params = t.params
    for plural in (k for k in keys.values() if k.kind == "plural"):
        for form, text in plural.value.items():
            if sorted(params_of(text)) != sorted(plural.params):
                fail(where, plural.path, f"form {form} has parameters {params_of(text)}, expected {plural.params}")
        check_plural_forms("en", plural.path, plural.value, where)
    return root, keys


def check_plural_forms(locale, path, forms, where):
    expected = PLURAL_FORMS_BY_LOCALE[locale]
    missing = [f for f in expected if f not in forms]
    extra = [f for f in forms if f not in expected]
    if missing or extra:
        detail = "; ".join(part for part in (
            f"missing {', '.join(missing)}" if missing else "",
            f"not used in this language: {', '.join(extra)}" if extra else "") if part)
        fail(where, path, f"plural forms must be exactly {', '.join(expected)} ({detail})")


def count_line(root, keys):
    counts = {"plain": 0, "param": 0, "plural": 0, "list": 0}
    for k in keys.values():
        kind = k.kind
        if kind == "alias":
            kind = "param" if k.params else "plain"
        counts[kind] += 1
    counts["keys"] = len(keys)
    counts["sections"] = sum(1 for _ in root.walk()) - 1
    line = (f"{counts['keys']} keys: {counts['plain']} plain, {counts['param']} with parameters, "
            f"{counts['plural']} plural, {counts['list']} list; {counts['sections']} sections")
    return counts, line


def check_locale(tag, data, keys, where):
    """Returns {path: value} of the locale's own texts."""
    texts = {}
    if "$pending" in data:
        pending = data["$pending"]
        first = pending[0] if isinstance(pending, list) and pending and isinstance(pending[0], str) else None
        fail(where, first or "$pending", "pending; a key lands with its text in every language, so no "
                                         "locale keeps a $pending list")

    def walk(node, path):
        for name, value in node.items():
            full = f"{path}.{name}" if path else name
            if name.startswith("$"):
                if name == "$ref":
                    fail(where, path, "aliases belong in en.json only")
                if full != "$sameAsEnglish":
                    fail(where, full, "unknown key")
                continue
            if isinstance(value, dict) and "$ref" in value:
                fail(where, full, "aliases belong in en.json only")
            k = keys.get(full)
            if k is None:
                if isinstance(value, dict) and any(p.startswith(full + ".") for p in keys):
                    walk(value, full)
                    continue
                fail(where, full, "unknown key")
            if k.kind == "alias":
                fail(where, full, f"shows the text of {k.target} in every language and has no text of its own")
            if k.kind == "plural":
                if not isinstance(value, dict) or not value or not all(f in PLURAL_FORMS for f in value):
                    fail(where, full, f"a plural takes forms among {', '.join(PLURAL_FORMS)}")
                if "other" not in value:
                    fail(where, full, "a plural needs the other form")
                for form, text in value.items():
                    if not isinstance(text, str):
                        fail(where, full, f"plural form {form} is not a text")
                    if sorted(params_of(text)) != sorted(k.params):
                        fail(where, full, f"form {form} has parameters {params_of(text)}, English has {k.params}")
                check_plural_forms(tag, full, value, where)
            elif k.kind == "list":
                if not isinstance(value, list) or len(value) != LIST_LENGTH or not all(isinstance(t, str) for t in value):
                    fail(where, full, f"a list holds {LIST_LENGTH} texts")
            else:
                if not isinstance(value, str):
                    fail(where, full, "a text was expected")
                if sorted(params_of(value)) != sorted(k.params):
                    fail(where, full, f"parameters {params_of(value)} differ from English {k.params}")
            texts[full] = value

    walk(data, "")
    check_translations(tag, texts, keys, data.get("$sameAsEnglish", []), where)
    keep = KEEP_ENGLISH.get(tag, set())
    for p in keep:
        if p in texts:
            fail(where, p, "stays English in this language")
    for path, k in keys.items():
        if k.kind != "alias" and path not in texts and path not in keep:
            fail(where, path, "missing; every language needs its text")
    return texts


def is_blank(text):
    # Format characters (zero-width space, direction marks) show nothing either.
    return all(ch.isspace() or unicodedata.category(ch) == "Cf" for ch in text)


def pieces(k, value):
    """(label, English text, translated text) for every text of a translated value."""
    if k.kind == "plural":
        return [(f"form {f}", k.value.get(f, k.value["other"]), t) for f, t in value.items()]
    if k.kind == "list":
        return [(f"entry {i}", e, t) for i, (e, t) in enumerate(zip(k.value, value))]
    return [("", k.value, value)]


def same_as_english(k, value):
    return all(english == text for _label, english, text in pieces(k, value))


def check_translations(tag, texts, keys, same_list, where):
    """What the parameter check cannot see: lost words, stray blanks and untranslated copies."""
    if not isinstance(same_list, list) or not all(isinstance(p, str) for p in same_list):
        fail(where, "$sameAsEnglish", "a list of key paths")
    for path, value in texts.items():
        k = keys[path]
        for label, english, text in pieces(k, value):
            about = f"{label}: " if label else ""
            if is_blank(text):
                fail(where, path, f"{about}empty or only blanks")
            if PRODUCT_NAME in english and PRODUCT_NAME not in text:
                fail(where, path, f"{about}{PRODUCT_NAME} is missing; the product name stays in every language")
            if tag == "fr" and "{device}: " in english:
                colons = [i for i, ch in enumerate(text) if ch == ":"]
                if not colons or any(i == 0 or text[i - 1] not in FRENCH_BLANKS for i in colons):
                    fail(where, path, f'{about}French puts a blank before the colon ("{{device}} : ...")')
    seen = set()
    for path in same_list:
        if path in seen:
            fail(where, path, "listed twice in $sameAsEnglish")
        seen.add(path)
        if path not in texts:
            fail(where, path, "listed in $sameAsEnglish but has no text in this file")
        if not same_as_english(keys[path], texts[path]):
            fail(where, path, "listed in $sameAsEnglish but differs from English")
    for path, value in texts.items():
        k = keys[path]
        if path in SAME_EVERYWHERE:
            if value != k.value:
                fail(where, path, "is the same in every language")
            continue
        if path not in seen and same_as_english(k, value):
            fail(where, path, "identical to English; translate it, or list it in $sameAsEnglish when the "
                              "language really uses the English text")


# ---- code generation ----

def cpp_string(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    return 'QStringLiteral("' + "".join(out) + '")'


def cpp_concat(template):
    """One left-to-right join of literal pieces and parameter values: a value is never re-read."""
    pieces = []
    pos = 0
    for m in PARAM_RE.finditer(template):
        if m.start() > pos:
            pieces.append(cpp_string(template[pos:m.start()]))
        p = m.group(1)
        pieces.append(f"QString::number({p})" if p in INT_PARAMS else p)
        pos = m.end()
    if pos < len(template):
        pieces.append(cpp_string(template[pos:]))
    if not pieces:
        return "QString()"
    if len(pieces) == 1 and not pieces[0].startswith("QString"):
        return f"QString({pieces[0]})"
    return " + ".join(pieces)


def cpp_params(params):
    return ", ".join(f"int {p}" if p in INT_PARAMS else f"const QString& {p}" for p in params)


def member(name):
    return "m_" + name


def gen_header(root):
    sections = list(root.walk())
    out = ["// Generated by tools/gen_i18n_catalog.py from assets/i18n/*.json. Do not edit.",
           "#pragma once", "", '#include "i18n/catalog_meta.h"', "", "#include <QObject>",
           "#include <QString>", "#include <QStringList>", "#include <memory>", "", "namespace loomtide {", "",
           "class TextCatalog;", ""]
    for sec in reversed(sections):  # children before parents
        is_root = not sec.path
        out.append(f"class {sec.cls} : public QObject {{")
        out.append("    Q_OBJECT")
        for k in sec.keys:
            if k.kind in ("plain", "list") or (k.kind == "alias" and not k.params):
                typ = "QStringList" if k.kind == "list" else "QString"
                out.append(f"    Q_PROPERTY({typ} {k.name} READ {k.cpp_name} CONSTANT)")
        for c in sec.children:
            out.append(f"    Q_PROPERTY(loomtide::{c.cls}* {c.name} READ {c.name} CONSTANT)")
        out.append("")
        out.append("public:")
        if is_root:
            out.append("    // The English catalogue.")
            out.append(f"    explicit TextCatalog(std::optional<PluralRule> cardinalResolver = std::nullopt,")
            out.append(f"                         std::optional<CatalogOverrides> overrides = std::nullopt);")
            out.append("    const CatalogMeta& meta() const { return m_meta; }")
        elif sec.needs_root:
            out.append(f"    {sec.cls}(TextCatalog* root, QObject* parent);")
        else:
            out.append(f"    explicit {sec.cls}(QObject* parent);")
        for k in sec.keys:
            if k.kind == "list":
                out.append(f"    virtual QStringList {k.cpp_name}() const;")
            elif k.kind == "plural":
                out.append(f"    Q_INVOKABLE QString {k.cpp_name}({cpp_params(k.params)}) const;")
            elif k.params:
                out.append(f"    Q_INVOKABLE virtual QString {k.cpp_name}({cpp_params(k.params)}) const;")
            else:
                out.append(f"    virtual QString {k.cpp_name}() const;")
        for c in sec.children:
            out.append(f"    {c.cls}* {c.name}();")
        prot = []
        if is_root:
            prot.append("    TextCatalog(AppLocale locale, std::optional<PluralRule> cardinalResolver,")
            prot.append("                std::optional<CatalogOverrides> overrides);")
        for k in sec.keys:
            if k.kind == "plural":
                prot.append(f"    virtual PluralForms {k.cpp_name}Forms({cpp_params(k.params)}) const;")
        for c in sec.children:
            prot.append(f"    virtual {c.cls}* create{c.name[0].upper() + c.name[1:]}();")
        if sec.needs_root:
            prot.append("    TextCatalog* root() const { return m_root; }")
        priv = []
        if is_root:
            priv.append("    CatalogMeta m_meta;")
        if sec.needs_root:
            priv.append("    TextCatalog* m_root;")
        for c in sec.children:
            priv.append(f"    {c.cls}* {member(c.name)} = nullptr;")
        if prot:
            out += ["", "protected:"] + prot
        if priv:
            out += ["", "private:"] + priv
        out.append("};")
        out.append("")
    out.append("// Builds the catalogue of a locale, whatever its loading state; the runtime decides when.")
    out.append("std::unique_ptr<TextCatalog> constructTextCatalog(AppLocale locale, std::optional<PluralRule> "
               "cardinalResolver,")
    out.append("                                                  std::optional<CatalogOverrides> overrides);")
    out.append("")
    out.append("}  // namespace loomtide")
    return "\n".join(out) + "\n"


def child_ctor_args(parent, child):
    if child.needs_root:
        return ("this" if not parent.path else "root()") + ", this"
    return "this"


def gen_english(root):
    out = ["// Generated by tools/gen_i18n_catalog.py from assets/i18n/en.json. Do not edit.",
           '#include "i18n/text_catalog.h"', "", "namespace loomtide {", ""]
    keys_by_path = {k.path: k for s in root.walk() for k in s.keys}
    for sec in root.walk():
        if not sec.path:
            out.append("TextCatalog::TextCatalog(std::optional<PluralRule> cardinalResolver, "
                       "std::optional<CatalogOverrides> overrides)")
            out.append("    : TextCatalog(AppLocale::en, std::move(cardinalResolver), std::move(overrides))")
            out.append("{\n}\n")
            out.append("TextCatalog::TextCatalog(AppLocale locale, std::optional<PluralRule> cardinalResolver,")
            out.append("                         std::optional<CatalogOverrides> overrides)")
            out.append("    : m_meta{locale, overrides ? std::move(*overrides) : CatalogOverrides{}, "
                       "std::move(cardinalResolver)}")
            out.append("{\n}\n")
        elif sec.needs_root:
            out.append(f"{sec.cls}::{sec.cls}(TextCatalog* root, QObject* parent) : QObject(parent), m_root(root)")
            out.append("{\n}\n")
        else:
            out.append(f"{sec.cls}::{sec.cls}(QObject* parent) : QObject(parent)\n{{\n}}\n")
        for k in sec.keys:
            out.extend(gen_key_body(sec.cls, k, english_value(k, keys_by_path), english=True))
        for c in sec.children:
            cap = c.name[0].upper() + c.name[1:]
            out.append(f"{c.cls}* {sec.cls}::{c.name}()\n{{")
            out.append(f"    if (!{member(c.name)}) {member(c.name)} = create{cap}();")
            out.append(f"    return {member(c.name)};\n}}\n")
            out.append(f"{c.cls}* {sec.cls}::create{cap}()\n{{")
            out.append(f"    return new {c.cls}({child_ctor_args(sec, c)});\n}}\n")
    out.append("}  // namespace loomtide")
    return "\n".join(out) + "\n"


def english_value(k, keys_by_path):
    return keys_by_path[k.target].value if k.kind == "alias" else k.value


def gen_key_body(cls, k, value, english, override=False):
    ov = " override" if override else ""
    out = []
    if k.kind == "list":
        items = ", ".join(cpp_string(t) for t in value)
        out.append(f"QStringList {cls}::{k.cpp_name}() const\n{{\n    return {{{items}}};\n}}\n")
    elif k.kind == "plural":
        if english:
            out.append(f"QString {cls}::{k.cpp_name}({cpp_params(k.params)}) const\n{{")
            out.append("    const CatalogMeta& meta = root()->meta();")
            out.append("    const PluralRule rule = meta.cardinalResolver ? *meta.cardinalResolver "
                       ": defaultPluralRule(languageCode(meta.locale));")
            out.append(f"    return rule({k.params[0]}, {k.cpp_name}Forms({', '.join(k.params)}));\n}}\n")
        out.append(f"PluralForms {cls}::{k.cpp_name}Forms({cpp_params(k.params)}) const\n{{")
        out.append("    PluralForms forms;")
        for form in PLURAL_FORMS:
            if form in value:
                out.append(f"    forms.{form} = {cpp_concat(value[form])};")
        out.append("    return forms;\n}\n")
    else:
        out.append(f"QString {cls}::{k.cpp_name}({cpp_params(k.params)}) const\n{{")
        out.append(f"    return {cpp_concat(value)};\n}}\n")
    return out


def gen_locale(root, keys, value_enum, tag, suffix, texts):
    out = [f"// Generated by tools/gen_i18n_catalog.py from assets/i18n/{tag}.json. Do not edit.",
           '#include "i18n/text_catalog.h"', "", "namespace loomtide {", "namespace {", ""]
    sections = list(root.walk())

    def lcls(sec):
        return sec.cls + suffix

    def own_text(k):
        if k.kind == "alias":
            t = keys[k.target]
            return texts.get(t.path)
        return texts.get(k.path)

    for sec in reversed(sections):
        if not sec.path:
            continue
        base = sec.cls
        out.append(f"class {lcls(sec)} final : public {base} {{")
        out.append("public:")
        out.append(f"    using {base}::{base};")
        for k in sec.keys:
            v = own_text(k)
            if v is None:
                continue
            body = gen_key_body(lcls(sec), k, v, english=False)
            out.extend(inline_bodies(k, body))
        if sec.children:
            out.append("")
            out.append("protected:")
            for c in sec.children:
                cap = c.name[0].upper() + c.name[1:]
                out.append(f"    {c.cls}* create{cap}() override {{ return new {lcls(c)}({child_ctor_args(sec, c)}); }}")
        out.append("};")
        out.append("")
    rcls = "TextCatalog" + suffix
    out.append(f"class {rcls} final : public TextCatalog {{")
    out.append("public:")
    out.append(f"    {rcls}(std::optional<PluralRule> cardinalResolver, std::optional<CatalogOverrides> overrides)")
    out.append(f"        : TextCatalog(AppLocale::{value_enum}, std::move(cardinalResolver), "
               "std::move(overrides))")
    out.append("    {\n    }")
    for k in root.keys:
        v = own_text(k)
        if v is not None:
            out.extend(inline_bodies(k, gen_key_body(rcls, k, v, english=False)))
    out.append("")
    out.append("protected:")
    for c in root.children:
        cap = c.name[0].upper() + c.name[1:]
        out.append(f"    {c.cls}* create{cap}() override {{ return new {lcls(c)}({child_ctor_args(root, c)}); }}")
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append(f"std::unique_ptr<TextCatalog> makeTextCatalog{suffix}(std::optional<PluralRule> cardinalResolver,")
    out.append("                                                std::optional<CatalogOverrides> overrides)\n{")
    out.append(f"    return std::make_unique<{rcls}>(std::move(cardinalResolver), std::move(overrides));\n}}\n")
    out.append("}  // namespace loomtide")
    return "\n".join(out) + "\n"


def inline_bodies(k, body_lines):
    """Turns out-of-class definitions from gen_key_body into in-class overrides."""
    text = "\n".join(body_lines)
    # "RET Cls::name(args) const\n{...}" -> "    RET name(args) const override\n    {...}"
    text = re.sub(r"^(QString|QStringList|PluralForms) \w+::", r"\1 ", text, flags=re.M)
    text = re.sub(r"\) const\n\{", ") const override\n{", text)
    return ["    " + line if line else "" for line in text.split("\n")]


def gen_factory():
    out = ["// Generated by tools/gen_i18n_catalog.py. Do not edit.", '#include "i18n/text_catalog.h"', "",
           "namespace loomtide {", ""]
    for value, _tag, suffix in LOCALES[1:]:
        out.append(f"std::unique_ptr<TextCatalog> makeTextCatalog{suffix}(std::optional<PluralRule> cardinalResolver,")
        out.append("                                                std::optional<CatalogOverrides> overrides);")
    out.append("")
    out.append("std::unique_ptr<TextCatalog> constructTextCatalog(AppLocale locale, std::optional<PluralRule> "
               "cardinalResolver,")
    out.append("                                                  std::optional<CatalogOverrides> overrides)\n{")
    out.append("    switch (locale) {")
    out.append("    case AppLocale::en: return std::make_unique<TextCatalog>(std::move(cardinalResolver), "
               "std::move(overrides));")
    for value, _tag, suffix in LOCALES[1:]:
        out.append(f"    case AppLocale::{value}: return makeTextCatalog{suffix}(std::move(cardinalResolver), "
                   "std::move(overrides));")
    out.append("    }")
    out.append("    return std::make_unique<TextCatalog>(std::move(cardinalResolver), std::move(overrides));\n}\n")
    out.append("}  // namespace loomtide")
    return "\n".join(out) + "\n"


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def output_names():
    return ["text_catalog.h", "text_catalog.cpp", "text_catalog_factory.cpp"] + [
        f"text_catalog_{value.lower()}.cpp" for value, _t, _s in LOCALES[1:]]


def run(input_dir, output_dir):
    en_where = "en.json"
    en_data = load_json(os.path.join(input_dir, "en.json"), en_where)
    if not isinstance(en_data, dict):
        fail(en_where, None, "an object was expected")
    root, keys = parse_english(en_data, en_where)
    counts, line = count_line(root, keys)
    print(line)
    if counts != EXPECTED:
        wrong = ", ".join(f"{k} {counts[k]} (expected {EXPECTED[k]})" for k in EXPECTED if counts[k] != EXPECTED[k])
        fail(en_where, None, f"wrong counts: {wrong}")
    known = {f"{tag}.json" for _v, tag, _s in LOCALES}
    for name in sorted(os.listdir(input_dir)):
        if name.endswith(".json") and name not in known:
            fail(name, None, "no such locale")
    locale_texts = {}
    for value, tag, _suffix in LOCALES[1:]:
        where = f"{tag}.json"
        path = os.path.join(input_dir, where)
        if not os.path.exists(path):
            fail(where, None, "missing")
        data = load_json(path, where)
        if not isinstance(data, dict):
            fail(where, None, "an object was expected")
        locale_texts[value] = check_locale(value, data, keys, where)
    if output_dir is None:
        return
    os.makedirs(os.path.join(output_dir, "i18n"), exist_ok=True)
    write_if_changed(os.path.join(output_dir, "i18n", "text_catalog.h"), gen_header(root))
    write_if_changed(os.path.join(output_dir, "i18n", "text_catalog.cpp"), gen_english(root))
    write_if_changed(os.path.join(output_dir, "i18n", "text_catalog_factory.cpp"), gen_factory())
    for value, _tag, suffix in LOCALES[1:]:
        write_if_changed(os.path.join(output_dir, "i18n", f"text_catalog_{value.lower()}.cpp"),
                         gen_locale(root, keys, value, _tag, suffix, locale_texts[value]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--input-dir", required=True)
    parser.add_argument("--output-dir", help="where to write the generated sources; only checks without it")
    parser.add_argument("--list-outputs", action="store_true")
    args = parser.parse_args()
    if args.list_outputs:
        print(";".join(output_names()))
        return 0
    try:
        run(args.input_dir, args.output_dir)
    except CatalogError as e:
        print(f"i18n catalogue error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
