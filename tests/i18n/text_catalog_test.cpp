/*
 * Checks text catalogues through their getters: exact wording, section identity, metadata,
 * parameter substitution and plural choice, then two adapters that hand catalogue texts on.
 * English comes from a default-constructed TextCatalog, the translated ones from
 * constructTextCatalog through a small helper. All tests but the last build their own catalogues,
 * so no catalogue state passes between them; the default QLocale is process-wide, and the test
 * that changes it puts it back. Strings are compared exactly, so rewording a translation means
 * updating the matching expectation.
 */
#include "i18n/catalog_message_texts.h"
#include "i18n/catalog_summary_texts.h"
#include "i18n/text_catalog.h"
#include "log_capture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Leaving out the rule gives a catalogue with no plural resolver of its own, the state that the
// metadata and warning tests depend on.
std::unique_ptr<TextCatalog> make(AppLocale locale, std::optional<PluralRule> rule = std::nullopt)
{
    return constructTextCatalog(locale, std::move(rule), std::nullopt);
}

} // namespace

TEST(TextCatalog, EnglishTextsOfEveryKind)
{
    TextCatalog en;
    EXPECT_EQ(en.appName(), "Loomtide");
    EXPECT_EQ(en.languageName(), "English");
    // The list is positional: index 6 is read for DeviceType::thisDevice, so inserting or moving a
    // name has to keep step with that enum.
    EXPECT_EQ(en.platformNames(), QStringList({"Android", "iOS", "Mac", "Windows", "Linux", "Unknown", "This Device"}));
    EXPECT_EQ(en.platformNames().at(6), "This Device"); // DeviceType::thisDevice
    EXPECT_EQ(en.home()->filterDevices(), "Filter devices");
    EXPECT_EQ(en.settings()->themeModes()->system(), "System");
    EXPECT_EQ(en.welcome()->slides()->pairing()->title(), "Pair trusted devices");
    EXPECT_EQ(en.selection()->delete_(), "Delete");
    EXPECT_EQ(en.settings()->colorSchemes()->default_(), "Default");
    EXPECT_EQ(en.confirmations()->resetSettingsWarning(),
              "Warning:\n- Clipboard history will be cleared.\n- Paired devices will be removed.\n- Settings will be "
              "reset to their defaults.\n\nRestart the app for these changes to take effect.");
    EXPECT_EQ(en.about()->version("1.2.3"), "Version: 1.2.3");
    EXPECT_EQ(en.confirmations()->clearHistoryFor("Desk"), "Clear history for Desk?");
    EXPECT_EQ(en.notifications()->deletedPermanentlyCount(3), "(3) Deleted permanently");
    // The minus sign of a negative code has to survive the substitution.
    EXPECT_EQ(en.errors()->pairingFailedCode("Desk", -1), "Desk: Pairing failed with error code -1");
}

TEST(TextCatalog, AliasesShowTheirTargetsText)
{
    TextCatalog en;
    // The pairs hold finished strings, read while the table is built, so the loop compares wording
    // and not section objects. For received() the argument has to pass through the alias as well.
    const std::vector<std::pair<QString, QString>> cases = {
        {en.home()->copy(), en.selection()->copy()},
        {en.common()->copy(), en.selection()->copy()},
        {en.deviceActions()->copy(), en.selection()->copy()},
        {en.deviceActions()->paste(), en.home()->paste()},
        {en.settings()->groups()->clipboard(), en.home()->clipboard()},
        {en.settings()->groups()->history(), en.history()->title()},
        {en.cropEditor()->cancel(), en.common()->cancel()},
        {en.cropEditor()->done(), en.deviceActions()->done()},
        {en.devicePicker()->lookUpIp(), en.addressDialog()->title()},
        {en.common()->add(), en.clipboardActions()->add()},
        {en.common()->clear(), en.history()->clear()},
        {en.textEditDialog()->clear(), en.history()->clear()},
        {en.notifications()->received("Desk"), en.notifications()->devicePasted("Desk")},
    };
    for (const auto& [alias, target] : cases)
        EXPECT_EQ(alias, target);
}

TEST(TextCatalog, SectionsAreCreatedOncePerCatalogue)
{
    TextCatalog a;
    TextCatalog b;
    // These compare pointers, not texts: asking twice gives the same section object, also for a
    // nested one, while two catalogues do not share theirs.
    EXPECT_EQ(a.home(), a.home());
    EXPECT_EQ(a.settings()->groups(), a.settings()->groups());
    EXPECT_NE(a.home(), b.home());
}

TEST(TextCatalog, TranslatedCatalogueHasItsOwnMeta)
{
    auto de = make(AppLocale::de);
    auto de2 = make(AppLocale::de);
    EXPECT_EQ(de->meta().locale, AppLocale::de);
    EXPECT_TRUE(de->meta().overrides.empty());
    // Both catalogues are kept alive in variables, so different addresses prove that each has its
    // own overrides; after a destroyed one, an address could be reused.
    EXPECT_NE(&de->meta().overrides, &de2->meta().overrides);
    EXPECT_FALSE(de->meta().cardinalResolver.has_value());
    // The temporary catalogue lives until the end of the full expression, so reading its metadata
    // here is valid.
    EXPECT_EQ(make(AppLocale::zhHant)->meta().locale, AppLocale::zhHant);
}

TEST(TextCatalog, TranslatedTextsAndEnglishWhereALanguageHasNone)
{
    struct Case {
        AppLocale locale;
        // Takes the catalogue as a parameter because the table is built before any catalogue
        // exists; the loop makes one and passes it in.
        std::function<QString(TextCatalog&)> read;
        QString expected;
    };
    // Several rows come in pairs that look alike but must stay separate texts: Czech has Resetovat
    // in the crop editor and Obnovit in common, and the two Finnish titles differ only in the case
    // of one letter. Merging such keys into an alias would break one row of the pair.
    const std::vector<Case> cases = {
        {AppLocale::ja, [](TextCatalog& c) { return c.errors()->offline("Desk"); }, "Deskはオフラインです"},
        {AppLocale::fr, [](TextCatalog& c) { return c.errors()->noCopyPermission("Desk"); },
         "Desk : Pas de permission de copier"},
        {AppLocale::de, [](TextCatalog& c) { return c.errors()->couldNotPaste("Desk", "Timeout"); },
         "Einfügen auf Desk fehlgeschlagen: Timeout"},
        {AppLocale::zhHans, [](TextCatalog& c) { return c.addressDialog()->portNote(41282); },
         "端口为可选项，默认值为 41282。"},
        {AppLocale::cs, [](TextCatalog& c) { return c.cropEditor()->reset(); }, "Resetovat"},
        {AppLocale::cs, [](TextCatalog& c) { return c.common()->reset(); }, "Obnovit"},
        {AppLocale::fi, [](TextCatalog& c) { return c.diagnostics()->title(); }, "Verkkoloki & Tiedot"},
        {AppLocale::fi, [](TextCatalog& c) { return c.settings()->networkLog(); }, "Verkkoloki & tiedot"},
        {AppLocale::it, [](TextCatalog& c) { return c.errors()->busyPairing("Desk"); },
         "Desk: occupato con un'altra richiesta"},
        {AppLocale::it, [](TextCatalog& c) { return c.errors()->busyTransfer("Desk"); },
         "Desk: Occupato con un'altra richiesta"},
        {AppLocale::ja, [](TextCatalog& c) { return c.settings()->languageOptions()->system(); }, "システム"},
        {AppLocale::ja, [](TextCatalog& c) { return c.settings()->themeModes()->system(); }, "システムデフォルト"},
        {AppLocale::ar, [](TextCatalog& c) { return c.home()->empty(); }, "فارغة"},
        {AppLocale::ar, [](TextCatalog& c) { return c.platformNames().at(6); }, "هذا الجهاز"},
        {AppLocale::zhHant, [](TextCatalog& c) { return c.languageName(); }, "繁體中文"},
        {AppLocale::sv, [](TextCatalog& c) { return c.platformNames().at(3); }, "Windows"},
        // Kept in English on purpose.
        {AppLocale::it, [](TextCatalog& c) { return c.notifications()->portChanged(); },
         "Network port changed from 49282 to 41282. Update Loomtide on your other devices if they cannot connect."},
        {AppLocale::ko, [](TextCatalog& c) { return c.diagnostics()->os(); }, "OS"},
        {AppLocale::pl, [](TextCatalog& c) { return c.pairingRequestPage()->approve(); }, "Approve"},
    };
    for (const auto& c : cases) {
        auto catalogue = make(c.locale);
        // The locale name is streamed in because the failing line is the same for every row.
        EXPECT_EQ(c.read(*catalogue), c.expected) << appLocaleName(c.locale).toStdString();
    }
}

TEST(TextCatalog, ParametersAreSubstitutedOnceFromLeftToRight)
{
    auto de = make(AppLocale::de);
    TextCatalog en;
    // The arguments look like placeholders themselves and must come out untouched. Replacing the
    // names one after the other would turn the {error} given as device into the second argument.
    EXPECT_EQ(en.errors()->couldNotPaste("{error}", "%1 {device}"), "Could not paste to {error}: %1 {device}");
    // Chained QString::arg calls would fail here: the first inserts %2, the second then replaces
    // that too, giving "Kopieren von {device} fehlgeschlagen: {device}".
    EXPECT_EQ(de->errors()->couldNotCopy("%2", "{device}"), "Kopieren von %2 fehlgeschlagen: {device}");
    EXPECT_EQ(en.errors()->offline("%1"), "%1 is offline");

    // A default-constructed QLocale copies the current default, kept here for restoring. The
    // checks in between are EXPECT and not ASSERT, since an early return would leave German set
    // for later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Numbers are inserted as plain digits whatever the default locale: formatting through the
    // German one would give 41.282.
    EXPECT_EQ(en.addressDialog()->portNote(41282), "The port is optional. The default is 41282.");
    EXPECT_EQ(de->addressDialog()->portNote(41282), "Der Port ist optional. Der Standardwert ist 41282.");
    EXPECT_EQ(en.home()->fileCount(12345, "1 MB"), "12345 files • 1 MB");
    QLocale::setDefault(previous);
}

TEST(TextCatalog, PluralTextUsesTheCataloguesRule)
{
    struct Case {
        AppLocale locale;
        int count;
        QString expected;
    };
    // For English, 1 takes the singular form while 0 and 2 share the other. The count goes
    // wherever the translation puts it, as in Korean, where it follows the noun.
    const std::vector<Case> withRule = {
        {AppLocale::en, 1, "1 file • 2 KB"},     {AppLocale::en, 0, "0 files • 2 KB"},
        {AppLocale::en, 2, "2 files • 2 KB"},    {AppLocale::ru, 2, "2 файлов • 2 KB"},
        {AppLocale::pl, 5, "5 pliku • 2 KB"},    {AppLocale::cs, 3, "3 souborů • 2 KB"},
        {AppLocale::ar, 0, "0 ملف • 2 KB"},      {AppLocale::ko, 3, "파일 3개 • 2 KB"},
        {AppLocale::ja, 1, "1 ファイル • 2 KB"},
    };
    for (const auto& c : withRule) {
        auto catalogue = make(c.locale, PluralRule(simpleCardinalRule));
        EXPECT_EQ(catalogue->home()->fileCount(c.count, "2 KB"), c.expected) << appLocaleName(c.locale).toStdString();
    }

    int calls = 0;
    // Returns the singular whatever the count, so "7 fichier" can only come from this rule. It
    // dereferences forms.one, which is present for this text; calls is captured by reference and
    // declared first, so it outlives the catalogue.
    auto custom = make(AppLocale::fr, PluralRule([&calls](int, const PluralForms& forms) {
                           ++calls;
                           return *forms.one;
                       }));
    EXPECT_EQ(custom->home()->fileCount(7, "1 KB"), "7 fichier • 1 KB");
    // One text asks the rule exactly once.
    EXPECT_EQ(calls, 1);
}

TEST(TextCatalog, WithoutARuleEnglishAndGermanUseTheBuiltInOneOthersWarn)
{
    // Has to exist before the first text is read, so that the silence of English and German is
    // really observed.
    test::LogCapture logs;
    EXPECT_EQ(TextCatalog().home()->fileCount(1, "3 B"), "1 file • 3 B");
    EXPECT_EQ(make(AppLocale::de)->home()->fileCount(2, "3 B"), "2 Dateien • 3 B");
    EXPECT_TRUE(logs.messages().isEmpty());

    // Reading the plural text still succeeds without a rule; the warning comes in addition to a
    // usable result.
    EXPECT_EQ(make(AppLocale::zhHant)->home()->fileCount(2, "3 B"), "2 個檔案 • 3 B");
    EXPECT_EQ(make(AppLocale::ru)->home()->fileCount(2, "3 B"), "2 файлов • 3 B");
    // One message per catalogue read, in reading order. The tag is the bare language: zhHant is
    // reported as zh, without its script.
    EXPECT_EQ(logs.messages(), QStringList({"Resolver for <lang = zh> not specified! Please configure it via "
                                            "LocaleSettings.setPluralResolver. A fallback is used now.",
                                            "Resolver for <lang = ru> not specified! Please configure it via "
                                            "LocaleSettings.setPluralResolver. A fallback is used now."}));
    EXPECT_EQ(logs.records().at(0).level, LogLevel::Warning);
}

TEST(CatalogSummaryTexts, ReadsTheGivenCatalogueAtEachCall)
{
    TextCatalog en;
    auto ko = make(AppLocale::ko, PluralRule(simpleCardinalRule));
    TextCatalog* current = &en;
    // The callback captures the pointer variable by reference, so reassigning it later redirects
    // the same adapter. The catalogues and the pointer are declared first and outlive it.
    CatalogSummaryTexts texts([&current]() -> TextCatalog& { return *current; });
    EXPECT_EQ(texts.textSize("12 B"), "Text • 12 B");
    EXPECT_EQ(texts.imageSize("3 MB"), "Image • 3 MB");
    EXPECT_EQ(texts.fileCount(1, "1 KB"), "1 file • 1 KB");
    EXPECT_EQ(texts.fileCount(4, "1 KB"), "4 files • 1 KB");
    EXPECT_EQ(texts.empty(), "Empty");
    // No new adapter is made: if it had kept the English catalogue from the earlier calls, the
    // next text would still be "3 files • 1 KB".
    current = ko.get();
    EXPECT_EQ(texts.fileCount(3, "1 KB"), "파일 3개 • 1 KB");
}

TEST(CatalogMessageTexts, ReadsTheCurrentCatalogue)
{
    // Unlike the summary adapter it is given no catalogue source, so the English expectations hold
    // only while the catalogue it finds by itself is English.
    CatalogMessageTexts texts;
    EXPECT_EQ(texts.copiedToClipboard(), "Copied to clipboard");
    EXPECT_EQ(texts.clipboardCleared(), "Clipboard cleared");
}
