/*
 * Checks that a theme blends from one set of colours to another, that its derived colours and
 * opacities follow the brightness, and that its fonts follow the language. Placeholder light and
 * dark colours are the input, so many expected values are read from those same sets instead of
 * being written out. Each theme test builds its own theme, gives it the colours or the locale it
 * needs, then reads the getters. No event loop runs here, so a fade stands still until fadeTo
 * moves it. The font lookups depend on the fonts installed on the machine.
 */
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace loomtide {
namespace {

ThemeColors light()
{
    return placeholderThemeColors(ThemeBrightness::light);
}

ThemeColors dark()
{
    return placeholderThemeColors(ThemeBrightness::dark);
}

// Drives the cross-fade by hand: no waiting on real time.
void fadeTo(AppTheme& theme, int millis)
{
    // The getter returns a const reference; casting that away is allowed only while the animation
    // object itself is not const. Setting the full duration also stops a running animation, so 200
    // ends the fade and does not just show its last frame.
    const_cast<QVariantAnimation&>(theme.fade()).setCurrentTime(millis);
}

TEST(AppTheme, CrossFadesBetweenThemesIn200Milliseconds)
{
    AppTheme theme{nullptr};
    theme.setThemes(light(), dark(), ThemeBrightness::light);
    // The first colours given to a fresh theme show at once, without a fade.
    EXPECT_FALSE(theme.changing());
    EXPECT_EQ(theme.surface(), light().surface);

    theme.setBrightness(ThemeBrightness::dark);
    // dark() tells the target as soon as the change starts, while the shown colours are still on
    // their way.
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(theme.changing());
    EXPECT_EQ(theme.fade().duration(), 200);
    EXPECT_EQ(theme.fade().easingCurve().type(), QEasingCurve::Linear);

    fadeTo(theme, 100);
    // With linear easing, 100 of 200 ms is a factor of exactly 0.5, so the blend can be compared
    // for equality. Another curve or duration would need another factor here.
    EXPECT_EQ(theme.shown(), light().lerp(dark(), 0.5));
    EXPECT_NE(theme.surface(), light().surface);
    EXPECT_NE(theme.surface(), dark().surface);

    fadeTo(theme, 200);
    EXPECT_FALSE(theme.changing());
    EXPECT_EQ(theme.shown(), dark());
}

TEST(AppTheme, DerivedColoursAndComponentColoursFollowTheBrightness)
{
    AppTheme theme{nullptr};
    theme.setThemes(light(), dark(), ThemeBrightness::light);
    EXPECT_EQ(theme.elevatedButtonForeground(), light().primary);
    EXPECT_EQ(theme.fabBackground(), light().primary);
    EXPECT_EQ(theme.fabForeground(), light().onPrimary);
    EXPECT_EQ(theme.dialogBackground(), light().surfaceContainer);
    EXPECT_DOUBLE_EQ(theme.gradientHeaderOpacity(), 0.95);
    EXPECT_EQ(theme.buttonPadding(), 16);
    EXPECT_EQ(theme.onSurfaceHalf().rgb(), light().onSurface.rgb());
    // An alpha kept in 8 bits misses 0.5 by about 0.002 (128 / 255 = 0.502), hence the tolerance
    // of 0.003.
    EXPECT_NEAR(theme.onSurfaceHalf().alphaF(), 0.5, 0.003);
    EXPECT_EQ(theme.pageGradientLeftToRight(), PageGradient::of(light(), false, false));
    EXPECT_TRUE(theme.pageGradientRightToLeft().rightToLeft);

    int colors = 0;
    QObject::connect(&theme, &AppTheme::colorsChanged, [&] { ++colors; });
    theme.setThemes(light(), dark(), ThemeBrightness::dark);
    // At least one, not exactly one: the count leaves room for a signal at each step of a fade.
    EXPECT_GE(colors, 1);
    // The checks below compare with the pure dark colours, so the fade has to stand at its end
    // first.
    fadeTo(theme, 200);
    EXPECT_EQ(theme.elevatedButtonForeground(), QColor(Qt::white));
    EXPECT_EQ(theme.fabBackground(), dark().primaryContainer);
    EXPECT_EQ(theme.fabForeground(), dark().onPrimaryContainer);
    EXPECT_EQ(theme.dialogBackground(), dark().surfaceContainer);
    EXPECT_DOUBLE_EQ(theme.gradientHeaderOpacity(), 0.93);
    EXPECT_NEAR(theme.pageGradientLeftToRight().middle.alphaF(), 0.06, 0.003);
}

TEST(AppTheme, SurfaceTintedAsAtElevation3)
{
    // 8 % of the tint over the surface, channel by channel; the surface keeps its alpha.
    EXPECT_EQ(tintedAtElevation3(QColor(255, 255, 255), QColor(0, 0, 0)), QColor(235, 235, 235));
    // On black, 8 % of 100, 200 and 250 gives 8, 16 and 20. In the case above, 255 * 0.92 = 234.6
    // has to become 235, so channels are rounded, not cut off.
    EXPECT_EQ(tintedAtElevation3(QColor(0, 0, 0), QColor(100, 200, 250)), QColor(8, 16, 20));
    AppTheme theme{nullptr};
    theme.setThemes(light(), dark(), ThemeBrightness::light);
    EXPECT_EQ(theme.surfaceTintedElevation3(), tintedAtElevation3(light().surface, light().surfaceTint));
}

TEST(ThemeFonts, WindowsUiFontPerLanguage)
{
    EXPECT_EQ(windowsFontFamily(AppLocale::ja), "Yu Gothic UI");
    EXPECT_EQ(windowsFontFamily(AppLocale::ko), "Malgun Gothic");
    EXPECT_EQ(windowsFontFamily(AppLocale::zhHans), "Microsoft YaHei UI");
    EXPECT_EQ(windowsFontFamily(AppLocale::zhHant), "Microsoft JhengHei UI");
    EXPECT_EQ(windowsFontFamily(AppLocale::en), "Segoe UI Variable Display");
    EXPECT_EQ(windowsFontFamily(AppLocale::ar), "Segoe UI Variable Display");
}

TEST(ThemeFonts, EastAsianLanguagesGetAFontOfTheirOwnScript)
{
    // The install provides Noto Sans CJK; each language gets a family that writes it.
    const std::pair<AppLocale, QFontDatabase::WritingSystem> cases[] = {
        {AppLocale::ja, QFontDatabase::Japanese},
        {AppLocale::ko, QFontDatabase::Korean},
        {AppLocale::zhHans, QFontDatabase::SimplifiedChinese},
        {AppLocale::zhHant, QFontDatabase::TraditionalChinese},
    };
    for (const auto& [locale, writingSystem] : cases) {
        const std::optional<QString> family = themeFontFamily(locale);
        // Fatal on purpose: the next line dereferences the optional. A missing font therefore ends
        // the whole test, and the languages after it go unchecked.
        ASSERT_TRUE(family.has_value()) << localeTag(locale).toStdString() << ": install fonts-noto-cjk";
        EXPECT_TRUE(QFontDatabase::writingSystems(*family).contains(writingSystem)) << family->toStdString();
    }
    // Japanese and Chinese share code points that each draws in its own way, so one family for
    // both would show the wrong shapes.
    EXPECT_NE(themeFontFamily(AppLocale::ja), themeFontFamily(AppLocale::zhHans));
    EXPECT_EQ(themeFontFamily(AppLocale::en), std::nullopt);
    EXPECT_EQ(themeFontFamily(AppLocale::ar), std::nullopt);
    // Fontconfig's matching offers a closest font even for a language that no font covers, so the
    // lookup must report such a language as having none.
    EXPECT_EQ(fontconfigSansFamily(QStringLiteral("xx-no-such-language")), std::nullopt);
}

TEST(AppTheme, TextStylesTakeTheFamilyOfTheLanguage)
{
    AppTheme theme{nullptr};
    int fonts = 0;
    QObject::connect(&theme, &AppTheme::fontsChanged, [&] { ++fonts; });
    EXPECT_TRUE(theme.fontFamily().isEmpty());
    EXPECT_EQ(theme.bodyLarge().pixelSize(), 16);
    EXPECT_EQ(theme.headlineSmallBold().weight(), QFont::Bold);
    EXPECT_EQ(theme.headlineSmall().pixelSize(), 24);

    theme.setLocale(AppLocale::ja);
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(theme.fontFamily(), themeFontFamily(AppLocale::ja).value_or(QString()));
    EXPECT_EQ(theme.titleMedium().families().value(0), theme.fontFamily());
    theme.setLocale(AppLocale::ja);
    // Setting the same locale again must not notify; only the change to English below brings the
    // count to 2.
    EXPECT_EQ(fonts, 1);
    theme.setLocale(AppLocale::en);
    EXPECT_TRUE(theme.fontFamily().isEmpty());
    EXPECT_EQ(fonts, 2);
}

// The family texts draw in: the language's own where it has one, else the default font's.
TEST(AppTheme, TextFamilyIsTheLanguagesOrTheDefaultFonts)
{
    AppTheme theme{nullptr};
    EXPECT_EQ(theme.textFamily(), QGuiApplication::font().family());
    theme.setLocale(AppLocale::ko);
    EXPECT_EQ(theme.textFamily(), themeFontFamily(AppLocale::ko).value_or(QString()));
    // This needs a default font that is not itself the Korean family.
    EXPECT_NE(theme.textFamily(), QGuiApplication::font().family());
    theme.setLocale(AppLocale::ar);
    EXPECT_EQ(theme.textFamily(), QGuiApplication::font().family());
}

} // namespace
} // namespace loomtide
