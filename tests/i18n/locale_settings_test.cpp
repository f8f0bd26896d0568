/*
 * Tests how a language choice becomes a loaded catalogue. A stored tag or the device's list of
 * preferences is matched to a locale, then LocaleSettings awaits its part loader and puts the new
 * catalogue in place; a language still loading reads as English. HeldPartLoader records each load
 * and can stop it at a gate, which the test answers with success or failure. The test shares that
 * state with the loader, so it can inspect the settings halfway through a load.
 */
#include "core/util/async.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "run_task.h"

#include <gtest/gtest.h>
#include <map>

using namespace loomtide;

namespace {

// A part loader the test opens, fails or lets through, per locale.
class HeldPartLoader final : public CatalogPartLoader {
public:
    // Held by shared pointer because the loader itself is moved into LocaleSettings, and the test
    // still has to reach the gates and the record.
    struct Shared {
        std::map<AppLocale, OneShot<bool>> gates;
        std::vector<AppLocale> requested;
        bool holdAll = true;
    };
    explicit HeldPartLoader(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    QCoro::Task<> load(AppLocale locale) override
    {
        // Recorded before any waiting, so held and failed loads count too and a repeated load
        // would show up as a second entry.
        m_shared->requested.push_back(locale);
        if (!m_shared->holdAll) co_return;
        // operator[] creates the gate when the test has not, so a gate's presence also tells a
        // test that the load has got this far. The copy shares its answer with the one in the map,
        // and an answer given before the wait is kept.
        OneShot<bool> gate = m_shared->gates[locale];
        const bool ok = co_await gate.wait();
        if (!ok) throw Error(QStringLiteral("part unavailable"));
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Member order matters: settings is built from parts and device, so it comes last. The lambda
// captures this and reads device at each call, so a test can change the device's languages later,
// but the fixture must stay where it was built.
struct Fixture {
    std::shared_ptr<HeldPartLoader::Shared> parts = std::make_shared<HeldPartLoader::Shared>();
    std::vector<DeviceLocale> device;
    LocaleSettings settings{std::make_unique<HeldPartLoader>(parts), [this] { return device; }};
};

} // namespace

TEST(LocaleMatching, StoredTags)
{
    // A tag with no exact match falls back to its language: "zh-Hant" has a catalogue, but
    // "zh-Hant-TW" is reduced to "zh" and so gives zhHans. Letter case counts: "de-AT" gives
    // German, while "de-at" and "DE" give English.
    const std::vector<std::pair<QString, AppLocale>> cases = {
        {"en", AppLocale::en},
        {"de", AppLocale::de},
        {"zh-Hans", AppLocale::zhHans},
        {"zh-Hant", AppLocale::zhHant},
        {"zh_Hant", AppLocale::zhHant},
        {"zh-Hant-TW", AppLocale::zhHans},
        {"zh-TW", AppLocale::zhHans},
        {"zh", AppLocale::zhHans},
        {"pt-BR", AppLocale::pt},
        {"de-AT", AppLocale::de},
        {"de-Latn", AppLocale::de},
        {"es-419", AppLocale::es},
        {"xx", AppLocale::en},
        {"english", AppLocale::en},
        {"DE", AppLocale::en},
        {"[de]", AppLocale::en},
        {"", AppLocale::en},
        {"de-at", AppLocale::en},
        {"fr-[x]", AppLocale::fr},
    };
    for (const auto& [tag, expected] : cases)
        EXPECT_EQ(appLocaleOfTag(tag), expected) << tag.toStdString();
}

TEST(LocaleMatching, DeviceRule)
{
    struct Case {
        std::vector<DeviceLocale> preferred;
        AppLocale expected;
    };
    // Each entry is language, script, region. The list is walked in order of preference and
    // unsupported languages are passed over, so he then fr gives French, while en-GB then de stays
    // English. The old code "in" is understood as Indonesian, and an empty list ends in English.
    const std::vector<Case> cases = {
        {{{"fr", "", "CA"}}, AppLocale::fr},
        {{{"de", "", "AT"}}, AppLocale::de},
        {{{"zh", "Hant", "TW"}}, AppLocale::zhHans},
        {{{"zh", "", "TW"}}, AppLocale::zhHans},
        {{{"zh", "Hant", ""}}, AppLocale::zhHant},
        {{{"pt", "", "BR"}}, AppLocale::pt},
        {{{"he", "", ""}, {"fr", "", ""}}, AppLocale::fr},
        {{{"he", "", ""}, {"it", "", ""}}, AppLocale::it},
        {{{"en", "", "GB"}, {"de", "", ""}}, AppLocale::en},
        {{{"iw", "", ""}, {"in", "", ""}}, AppLocale::id},
        {{{"he", "", ""}}, AppLocale::en},
        {{}, AppLocale::en},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceAppLocale(c.preferred), c.expected);
}

TEST(LocaleSettings, StartsInEnglishAndFollowsTheDeviceOrAStoredTag)
{
    Fixture f;
    f.parts->holdAll = false;
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_TRUE(f.settings.isLoaded(AppLocale::en));
    EXPECT_FALSE(f.settings.followsDeviceLocale());

    f.device = {{"fr", "", "CA"}};
    test::runTask(f.settings.followDeviceLocale());
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::fr);
    EXPECT_TRUE(f.settings.followsDeviceLocale());
    EXPECT_EQ(f.settings.catalog().languageName(), "Français");

    test::runTask(f.settings.setLocaleFromTag("zh-Hant"));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::zhHant);
    EXPECT_FALSE(f.settings.followsDeviceLocale());

    // An unknown tag means English, which is loaded from the start; that is why the record below
    // has only two requests.
    test::runTask(f.settings.setLocaleFromTag("xx"));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(f.parts->requested, (std::vector<AppLocale>{AppLocale::fr, AppLocale::zhHant}));
}

TEST(LocaleSettings, EnglishIsReadWhileTheChosenLanguageLoads)
{
    Fixture f;
    int changed = 0;
    QObject::connect(&f.settings, &LocaleSettings::catalogChanged, [&changed] { ++changed; });
    bool done = false;
    // The lambda takes its variables as parameters because captures would live in the lambda
    // object, which is gone once this statement ends, while the suspended coroutine still needs
    // them.
    startDetached(
        [](LocaleSettings& s, bool& d) -> QCoro::Task<> {
            co_await s.setLocale(AppLocale::de);
            d = true;
        }(f.settings, done),
        "set de");
    // Once the gate exists the load is suspended on it, so the checks below see the loading state.
    ASSERT_TRUE(test::waitUntil([&] { return f.parts->gates.count(AppLocale::de) > 0; }));
    EXPECT_TRUE(f.settings.isLoading(AppLocale::de));
    EXPECT_EQ(f.settings.catalog().languageName(), "English");

    // A second request while loading returns at once and makes the language current early.
    test::runTask(f.settings.ensureLoaded(AppLocale::de));
    test::runTask(f.settings.setLocaleFromTag("de"));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::de);
    EXPECT_EQ(f.settings.catalog().languageName(), "English");
    // The locale has changed but the catalogue being read is still the English one, so nothing is
    // announced yet.
    EXPECT_EQ(changed, 0);

    f.parts->gates[AppLocale::de].answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(f.settings.catalog().languageName(), "Deutsch");
    EXPECT_FALSE(f.settings.isLoading(AppLocale::de));
    // Two callers chose German, yet the single load brings a single announcement.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(f.parts->requested, std::vector<AppLocale>{AppLocale::de});
}

TEST(LocaleSettings, AFailedLoadReachesTheCallerAndIsNotRetried)
{
    Fixture f;
    // Answered in advance, so the load fails as soon as it reaches its gate.
    f.parts->gates[AppLocale::ja].answer(false);
    try {
        test::runTask(f.settings.setLocale(AppLocale::ja));
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "part unavailable");
    }
    // The failure is thrown before the choice takes effect, so the previous language stays
    // current.
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_FALSE(f.settings.isLoaded(AppLocale::ja));
    EXPECT_TRUE(f.settings.isLoading(AppLocale::ja));

    // It stays in the loading set: a later choice of it loads nothing and reads English.
    const AppLocale applied = test::runTask(f.settings.setLocale(AppLocale::ja));
    EXPECT_EQ(applied, AppLocale::ja);
    EXPECT_EQ(f.settings.catalog().languageName(), "English");
    EXPECT_EQ(f.parts->requested, std::vector<AppLocale>{AppLocale::ja});
}

TEST(LocaleSettings, PluralRuleAtStartUpLoadsAllButEnglishAndGerman)
{
    Fixture f;
    f.parts->holdAll = false;
    for (AppLocale locale : kAllAppLocales) {
        if (locale == AppLocale::en || locale == AppLocale::de) continue;
        // Setting a resolver loads the language first if need be, which is how this loop fills the
        // request record.
        test::runTask(f.settings.setPluralResolver(locale, simpleCardinalRule));
    }
    EXPECT_EQ(f.parts->requested.size(), 20u);
    EXPECT_FALSE(f.settings.isLoaded(AppLocale::de));
    ASSERT_TRUE(f.settings.isLoaded(AppLocale::ru));
    EXPECT_TRUE(f.settings.loadedCatalog(AppLocale::ru)->meta().cardinalResolver.has_value());
    // The simple rule knows only zero, one and other, so 2 takes the "other" wording where Russian
    // grammar has a separate form. The odd text proves that the resolver is in use.
    EXPECT_EQ(f.settings.loadedCatalog(AppLocale::ru)->home()->fileCount(2, "1 KB"), "2 файлов • 1 KB");

    test::runTask(f.settings.setLocale(AppLocale::de));
    EXPECT_FALSE(f.settings.catalog().meta().cardinalResolver.has_value());
    test::runTask(f.settings.ensureAllLoaded());
    // The 20 from the loop plus German, loaded by setLocale(). English is never requested, and
    // ensureAllLoaded() finds nothing left to load.
    EXPECT_EQ(f.parts->requested.size(), 21u);
}

TEST(LocaleSettings, ReplacingTheCurrentCatalogueIsAnnounced)
{
    Fixture f;
    f.parts->holdAll = false;
    test::runTask(f.settings.setLocale(AppLocale::pl));
    int changed = 0;
    QObject::connect(&f.settings, &LocaleSettings::catalogChanged, [&changed] { ++changed; });
    // Kept only to compare addresses: setting a resolver replaces the catalogue object, so the old
    // pointer must not be read afterwards.
    TextCatalog* before = &f.settings.catalog();
    test::runTask(f.settings.setPluralResolver(AppLocale::pl, simpleCardinalRule));
    EXPECT_NE(&f.settings.catalog(), before);
    // Announced although the locale is the same, since readers would otherwise hold on to the
    // replaced catalogue.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(f.settings.catalog().home()->fileCount(5, "9 B"), "5 pliku • 9 B");
}

TEST(LocaleSettingsApplier, SystemChoiceFollowsTheDevice)
{
    Fixture f;
    f.parts->holdAll = false;
    f.device = {{"it", "", "IT"}};
    LocaleSettingsApplier applier(f.settings);
    test::runTask(applier.setLocale(AppLocale::sv));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::sv);
    EXPECT_FALSE(f.settings.followsDeviceLocale());
    // An empty choice stands for the system's language and turns following back on.
    test::runTask(applier.setLocale(std::nullopt));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::it);
    EXPECT_TRUE(f.settings.followsDeviceLocale());
    // Matched by the stored-tag rule, so the region sends it to zhHans and not to zhHant.
    test::runTask(applier.setLocaleFromTag("zh-Hant-TW"));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::zhHans);
    test::runTask(applier.followDeviceLocale());
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::it);
}
