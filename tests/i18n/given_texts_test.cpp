// Texts whose exact wording is fixed for each language (given_texts.json), read through the generated
// catalogues the way QML reads them: section properties, text properties and invokable texts.
#include "i18n/text_catalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

using namespace loomtide;

namespace {

struct GivenText {
    AppLocale locale;
    QString key;
    // Keyed by parameter name. Empty arguments make readKey() look for a property, others for an
    // invokable method.
    QJsonObject args;
    QString form; // plural rows only
    QByteArray text;
};

// Turns the JSON array into rows and throws on an unreadable file, broken JSON or an unknown
// locale, so that a bad row cannot drop out unnoticed. Other missing fields come out as empty
// values.
std::vector<GivenText> loadGivenTexts()
{
    QFile file(QStringLiteral(LOOMTIDE_GIVEN_TEXTS));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " LOOMTIDE_GIVEN_TEXTS);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    std::vector<GivenText> rows;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject row = value.toObject();
        const auto locale = appLocaleFromName(row.value("locale").toString());
        if (!locale) throw std::runtime_error("unknown locale " + row.value("locale").toString().toStdString());
        rows.push_back({*locale, row.value("key").toString(), row.value("args").toObject(),
                        row.value("form").toString(), row.value("text").toString().toUtf8()});
    }
    return rows;
}

// Follows one step of a key through the meta-object. Returns null both for an unknown property and
// for one that holds no QObject pointer, and the caller reports either as a missing section.
QObject* objectProperty(QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    if (index < 0) return nullptr;
    const QVariant value = meta->property(index).read(object);
    if (!(value.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
    // constData() gives the address of the pointer stored in the variant, hence the extra level of
    // indirection. The flag test above must come first, since the cast itself checks nothing. The
    // variant does not own the object, so the result outlives it.
    return *static_cast<QObject* const*>(value.constData());
}

// Reads "section.sub.key" with the row's arguments. Fails the test, naming the key, when the key cannot be read.
QString readKey(TextCatalog& catalogue, const GivenText& row)
{
    // "a.b.c" becomes the path a, b and the name c. A key without a dot leaves the path empty and
    // is read from the catalogue itself.
    QStringList path = row.key.split('.');
    const QString name = path.takeLast();
    QObject* object = &catalogue;
    for (const QString& part : path) {
        object = objectProperty(object, part);
        if (!object) {
            ADD_FAILURE() << "no section " << part.toStdString() << " on the way to " << row.key.toStdString();
            return {};
        }
    }
    const QMetaObject* meta = object->metaObject();
    if (row.args.isEmpty()) {
        const int index = meta->indexOfProperty(name.toUtf8().constData());
        if (index < 0) {
            ADD_FAILURE() << "no text property " << row.key.toStdString();
            return {};
        }
        return meta->property(index).read(object).toString();
    }
    // The first method with the right name decides the outcome: if its parameters do not fit the
    // row, the test fails and no later overload is tried.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name.toUtf8()) continue;
        std::vector<QVariant> values;
        // The reserve is needed for correctness: each QGenericArgument keeps a pointer into this
        // vector, and growing it would move the values and leave earlier arguments dangling.
        values.reserve(method.parameterCount());
        // Ten is as many as QMetaMethod::invoke takes. Entries left at their default have no name
        // and mark the end of the argument list.
        QGenericArgument arguments[10];
        for (int p = 0; p < method.parameterCount(); ++p) {
            const QString parameter = QString::fromUtf8(method.parameterNames().at(p));
            if (!row.args.contains(parameter)) {
                ADD_FAILURE() << row.key.toStdString() << " needs the argument " << parameter.toStdString();
                return {};
            }
            const QJsonValue arg = row.args.value(parameter);
            // The value is converted here because invoke() compares type names and converts
            // nothing, and the argument below is labelled with the parameter's declared type. A
            // parameter of a further type needs its own branch.
            if (method.parameterMetaType(p) == QMetaType::fromType<int>())
                values.emplace_back(arg.toInt());
            else
                values.emplace_back(arg.toString());
            arguments[p] = QGenericArgument(method.parameterMetaType(p).name(), values.back().constData());
        }
        // The loop has already caught missing names, so a difference here means the row has
        // arguments the method does not know. With two parameters and three arguments, for
        // example, the loop passes and this check fails.
        if (row.args.size() != method.parameterCount()) {
            ADD_FAILURE() << row.key.toStdString() << " takes " << method.parameterCount() << " arguments";
            return {};
        }
        QString result;
        // A direct connection runs the method within this call, so the result is filled in when
        // invoke() returns.
        const bool called = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QString, result), arguments[0],
                                          arguments[1], arguments[2], arguments[3], arguments[4], arguments[5],
                                          arguments[6], arguments[7], arguments[8], arguments[9]);
        if (!called) ADD_FAILURE() << "calling " << row.key.toStdString() << " failed";
        return result;
    }
    ADD_FAILURE() << "no text with parameters " << row.key.toStdString();
    return {};
}

// Looks a form up by name. The returned reference points into forms, or for an unknown name at a
// static empty optional, so it is valid only as long as the caller's forms are.
const std::optional<QString>& formOf(const PluralForms& forms, const QString& name)
{
    static const std::map<QString, std::optional<QString> PluralForms::*> members = {
        {"zero", &PluralForms::zero}, {"one", &PluralForms::one},   {"two", &PluralForms::two},
        {"few", &PluralForms::few},   {"many", &PluralForms::many}, {"other", &PluralForms::other}};
    static const std::optional<QString> none;
    const auto it = members.find(name);
    return it == members.end() ? none : forms.*(it->second);
}

// Names the forms that are set. A form holding an empty string still counts as present.
std::set<QString> formsPresent(const PluralForms& forms)
{
    std::set<QString> names;
    for (const char* name : {"zero", "one", "two", "few", "many", "other"})
        if (formOf(forms, name)) names.insert(name);
    return names;
}

} // namespace

TEST(GivenTexts, EveryGivenTextReadsExactlyAsGiven)
{
    const std::vector<GivenText> rows = loadGivenTexts();
    std::set<AppLocale> locales;
    // Two records per language, compared at the end: the forms the rows mention and the forms the
    // catalogue handed to its rule.
    std::map<AppLocale, std::set<QString>> givenForms;
    std::map<AppLocale, std::set<QString>> offeredForms;
    for (const GivenText& row : rows) {
        locales.insert(row.locale);
        // A plural row's rule answers the row's form, so every form is checked, not only those a count picks.
        std::optional<PluralForms> offered;
        // Stays empty for rows without a form, which leaves the catalogue without an override.
        std::optional<PluralRule> rule;
        if (!row.form.isEmpty()) {
            givenForms[row.locale].insert(row.form);
            // Captures offered by reference, which holds because the rule is called inside
            // readKey() in the same pass of the loop. A form the language lacks yields a marker
            // text such as "<no few form>", so the comparison below fails and names it.
            rule = [&offered, form = row.form](int, const PluralForms& forms) {
                offered = forms;
                return formOf(forms, form).value_or(QStringLiteral("<no %1 form>").arg(form));
            };
        }
        // The rule is handed over at construction, so each row gets a catalogue of its own.
        auto catalogue = constructTextCatalog(row.locale, rule, std::nullopt);
        const QString text = readKey(*catalogue, row);
        // Compared as UTF-8 bytes so a look-alike character or a different blank shows up.
        EXPECT_EQ(text.toUtf8(), row.text) << appLocaleName(row.locale).toStdString() << " " << row.key.toStdString()
                                           << (row.form.isEmpty() ? "" : " " + row.form.toStdString());
        if (!row.form.isEmpty()) {
            // If the rule never ran, the text is not a plural, and a matching wording alone would
            // hide that. There would also be no forms to record on the next line.
            ASSERT_TRUE(offered.has_value()) << row.key.toStdString() << " did not ask the catalogue's rule";
            // Each plural row overwrites the entry, so the last one of a language supplies the
            // offered set, while the given set gathers the forms of all its rows.
            offeredForms[row.locale] = formsPresent(*offered);
        }
    }
    // Only a count: exactly one locale has no rows, and this check does not tell which.
    EXPECT_EQ(locales.size(), kAllAppLocales.size() - 1) << "every translated language has given texts";
    // The rule is offered exactly the forms the language has, no more.
    for (const auto& [locale, forms] : givenForms)
        EXPECT_EQ(offeredForms[locale], forms) << appLocaleName(locale).toStdString();
}
