/*
 * Runs a TranslationProvider on real LocaleSettings and checks what a language change reaches: QML
 * bindings, the default QLocale, the layout direction and Qt's own texts. A change goes in through
 * the settings, runTask finishes it, and only then are results read. Settings are declared before
 * the provider and so outlive it. Since some of these effects are process-wide, the tests that
 * switch language finish in English.
 */
#include "core/util/error.h"
#include "i18n/qt_translations.h"
#include "i18n/translation_provider.h"
#include "run_task.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Parts load at once; only the settings' own deferral matters here.
class ImmediatePartLoader final : public CatalogPartLoader {
public:
    QCoro::Task<> load(AppLocale) override { co_return; }
};

// The offline binding calls a method, which has no change signal of its own, so it is re-evaluated
// only because I18n.catalog notifies. The bracket form reaches a key that is a JavaScript keyword.
const QByteArray kBindings = R"(
import QtQuick
Item {
    property string copy: I18n.catalog.home.copy
    property string offline: I18n.catalog.errors.offline("{error}")
    property string remove: I18n.catalog.selection["delete"]
    property string theme: I18n.catalog.settings.themeModes.system
    property string tag: I18n.localeTag
}
)";

} // namespace

TEST(TranslationProvider, QmlBindingsFollowEveryCatalogueChange)
{
    // The empty device locale list keeps the machine's own language out of the test, which starts
    // in English.
    LocaleSettings settings(std::make_unique<ImmediatePartLoader>(), [] { return std::vector<DeviceLocale>{}; });
    TranslationProvider provider(settings);
    QQmlEngine engine;
    // Must come before the component is created, because its bindings look up I18n as soon as they
    // are evaluated.
    provider.install(engine);
    QQmlComponent component(&engine);
    component.setData(kBindings, QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();

    EXPECT_EQ(object->property("copy").toString(), "Copy");
    EXPECT_EQ(object->property("offline").toString(), "{error} is offline");
    EXPECT_EQ(object->property("remove").toString(), "Delete");
    EXPECT_EQ(object->property("tag").toString(), "en");

    test::runTask(settings.setLocale(AppLocale::de)); // loaded on first use
    EXPECT_EQ(object->property("offline").toString(), "{error} ist offline");
    EXPECT_EQ(object->property("tag").toString(), "de");
    // A default-constructed QLocale reports the process default, so this shows that the switch
    // reaches code outside QML too.
    EXPECT_EQ(QLocale().name(), "de_DE");

    test::runTask(settings.setLocale(AppLocale::ja));
    EXPECT_EQ(object->property("offline").toString(), "{error}はオフラインです");
    EXPECT_EQ(object->property("theme").toString(), "システムデフォルト");
    EXPECT_EQ(object->property("tag").toString(), "ja");

    // A replaced entry (the plural rule installed) is followed too.
    TextCatalog* before = provider.catalog();
    // The language stays Japanese; only its catalogue is rebuilt around the new rule, so the
    // locale tag alone would not reveal the change.
    test::runTask(settings.setPluralResolver(AppLocale::ja, simpleCardinalRule));
    // The old pointer is only compared, never dereferenced, because its entry has been replaced.
    EXPECT_NE(provider.catalog(), before);
    EXPECT_EQ(object->property("offline").toString(), "{error}はオフラインです");

    test::runTask(settings.setLocale(AppLocale::en));
    EXPECT_EQ(object->property("copy").toString(), "Copy");
}

TEST(TranslationProvider, ArabicIsLaidOutRightToLeft)
{
    LocaleSettings settings(std::make_unique<ImmediatePartLoader>(), [] { return std::vector<DeviceLocale>{}; });
    TranslationProvider provider(settings);
    EXPECT_EQ(provider.layoutDirection(), Qt::LeftToRight);
    test::runTask(settings.setLocale(AppLocale::ar));
    EXPECT_EQ(provider.layoutDirection(), Qt::RightToLeft);
    // The provider's value and the application-wide one are separate, so both are checked.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Going to another left-to-right language than English shows that the direction is reset by
    // the switch itself.
    test::runTask(settings.setLocale(AppLocale::fr));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    test::runTask(settings.setLocale(AppLocale::en));
}

TEST(TranslationProvider, CatalogOfNeedsAProviderAbove)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem {}", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object);
    try {
        catalogOf(object.get());
        // Without this line a call that does not throw would pass unnoticed.
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Please wrap your app with \"TranslationProvider\".");
    }

    LocaleSettings settings(std::make_unique<ImmediatePartLoader>(), [] { return std::vector<DeviceLocale>{}; });
    TranslationProvider provider(settings);
    provider.install(engine);
    // The object was created before the provider was installed and still finds it: the lookup
    // happens at the call, and the engine is what links the two.
    EXPECT_EQ(catalogOf(object.get()).languageName(), "English");
}

// Qt's own texts (the file dialogs' buttons) follow the interface language, and English takes
// Qt's built-in texts back.
TEST(TranslationProvider, QtsOwnTextsFollowTheLanguage)
{
    LocaleSettings settings(std::make_unique<ImmediatePartLoader>(), [] { return std::vector<DeviceLocale>{}; });
    TranslationProvider provider(settings);
    // A lambda, so that each call translates afresh with the translators installed at that moment;
    // translate() returns the source text when none has an entry.
    const auto open = [] { return QCoreApplication::translate("QFileDialog", "Open"); };
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    ASSERT_EQ(open(), "Open");

    struct Case {
        AppLocale locale;
        const char* open;
        const char* cancel;
    };
    // The order matters: Greek follows Portuguese, so a translator left installed would show as
    // "Abrir". English comes last to prove that the built-in texts return.
    const Case cases[] = {
        {AppLocale::de, "Öffnen", "Abbrechen"},
        {AppLocale::fr, "Ouvrir", "Annuler"},
        {AppLocale::ja, "開く", "キャンセル"},
        {AppLocale::zhHans, "打开", "取消"},
        {AppLocale::zhHant, "開啟", "取消"},
        {AppLocale::pt, "Abrir", "Cancelar"},
        // Qt has nothing in Greek: its texts stay English rather than keep the last language's.
        {AppLocale::el, "Open", "Cancel"},
        // Qt's Swedish file is an older, whole one: it has the file dialog but not the standard buttons.
        {AppLocale::sv, "Öppna", "Cancel"},
        {AppLocale::en, "Open", "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(localeTag(c.locale).toStdString());
        test::runTask(settings.setLocale(c.locale));
        EXPECT_EQ(open(), QString::fromUtf8(c.open));
        EXPECT_EQ(cancel(), QString::fromUtf8(c.cancel));
    }
}

TEST(TranslationProvider, QtTranslationNamesAreQtsFileNames)
{
    // English is Qt's source language, so there is no file to load. The Chinese names below go by
    // region where the app's locales go by script.
    EXPECT_EQ(qtTranslationName(AppLocale::en), std::nullopt);
    EXPECT_EQ(qtTranslationName(AppLocale::de), "de");
    EXPECT_EQ(qtTranslationName(AppLocale::zhHans), "zh_CN");
    EXPECT_EQ(qtTranslationName(AppLocale::zhHant), "zh_TW");
    EXPECT_EQ(qtTranslationName(AppLocale::pt), "pt_BR");
    // Every other language's file exists in the Qt installation unless Qt has none for it.
    const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QStringList missing;
    for (AppLocale locale : kAllAppLocales) {
        const std::optional<QString> name = qtTranslationName(locale);
        // German, for instance, is looked up as qt_de.qm; English has no name and is skipped.
        if (name && !folder.exists(QStringLiteral("qt_%1.qm").arg(*name))) missing << *name;
    }
    // An exact list in kAllAppLocales order, so it depends on the installed Qt: a file added or
    // left out there changes the result. These languages do have a name, it just leads to no file.
    EXPECT_EQ(missing, (QStringList{"el", "id", "ro"}));
}
