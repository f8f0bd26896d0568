#include "ui/pages/home/home_page_controller.h"
#include "window_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/kit/app_icons.h"
#include "ui/pages/home/home_page_model.h"

#include <QFont>
#include <QMap>
#include <functional>

namespace loomtide::test {
namespace {

using RootAppTest = WindowTest;

QColor themeColor(const AppTheme& theme, const char* role)
{
    return theme.property(role).value<QColor>();
}

// The themes follow (theme mode, primary colour), the platform's colours and the language; any
// other setting leaves them alone.
TEST_F(RootAppTest, ThemesAreBuiltOnlyWhenTheirInputsChange)
{
    RootAppController& root = mainWindow->root();
    const int builds = root.themeBuilds();
    AppSettingsNotifier& settings = container->settings();

    runTask(settings.setHistoryDepth(50));
    runTask(settings.setPort(45000));
    runTask(settings.setDeviceName(QStringLiteral("Studio")));
    runTask(settings.setThemeMode(ThemeMode::system));
    EXPECT_EQ(root.themeBuilds(), builds);

    runTask(settings.setThemeMode(ThemeMode::dark));
    EXPECT_EQ(root.themeBuilds(), builds + 1);
    runTask(settings.setPrimaryColor(QColor(0xFF, 0x12, 0x34)));
    EXPECT_EQ(root.themeBuilds(), builds + 2);
    runTask(settings.setPrimaryColor(QColor(0xFF, 0x12, 0x34)));
    EXPECT_EQ(root.themeBuilds(), builds + 2);
    runTask(settings.setLocale(AppLocale::de));
    EXPECT_EQ(root.themeBuilds(), builds + 3);
}

// Light to dark cross-fades over 200 ms, linearly, and ends on the dark colours.
TEST_F(RootAppTest, ThemeModeChangeCrossFadesToTheDarkTheme)
{
    ASSERT_FALSE(theme().dark());
    const QColor lightSurface = themeColor(theme(), "surface");
    // The theme changes with the setting, before the file write ends; a slow write must not let
    // the fade run out before the first look.
    QCoro::Task<> write = container->settings().setThemeMode(ThemeMode::dark);
    EXPECT_TRUE(theme().dark());
    EXPECT_TRUE(theme().changing());
    EXPECT_EQ(theme().fade().duration(), 200);
    EXPECT_EQ(theme().fade().easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(themeColor(theme(), "surface"), lightSurface);
    runTask(std::move(write));

    ASSERT_TRUE(waitUntil([&] { return !theme().changing(); }));
    const ThemeColors dark = placeholderThemeColors(ThemeBrightness::dark);
    EXPECT_EQ(themeColor(theme(), "surface"), dark.surface);
    EXPECT_EQ(themeColor(theme(), "onSurface"), dark.onSurface);
    EXPECT_EQ(ui->themeBrightness(), ThemeBrightness::dark);
    // The window's colour follows the theme.
    EXPECT_EQ(window()->color(), dark.surface);
}

// "system" follows the desktop's brightness without building the themes again.
TEST_F(RootAppTest, SystemModeFollowsThePlatformBrightness)
{
    RootAppController& root = mainWindow->root();
    ASSERT_EQ(container->settings().state().themeMode, ThemeMode::system);
    const int builds = root.themeBuilds();
    root.setPlatformBrightness(ThemeBrightness::dark);
    EXPECT_TRUE(theme().dark());
    runTask(container->settings().setThemeMode(ThemeMode::light));
    EXPECT_FALSE(theme().dark());
    root.setPlatformBrightness(ThemeBrightness::light);
    root.setPlatformBrightness(ThemeBrightness::dark);
    EXPECT_FALSE(theme().dark());
    EXPECT_EQ(root.themeBuilds(), builds + 1);
}

// Arabic mirrors the whole window: the navigator's slide comes from the left, pages are dragged
// back from the right edge, and the snack bar's icon sits on the right.
TEST_F(RootAppTest, ArabicMirrorsTheLayout)
{
    auto* root = window()->contentItem();
    EXPECT_FALSE(mainWindow->root().mirrored());
    runTask(container->settings().setLocale(AppLocale::ar));
    EXPECT_TRUE(mainWindow->root().mirrored());
    EXPECT_EQ(mainWindow->root().localeName(), QStringLiteral("ar_EG"));
    EXPECT_EQ(window()->property("locale").toLocale().language(), QLocale::Arabic);
    EXPECT_DOUBLE_EQ(host()->property("direction").toDouble(), -1.0);
    Q_UNUSED(root);

    ui->showInfoSnackBar(QStringLiteral("Copied to clipboard"));
    auto* icon = find(QStringLiteral("snackBarIcon"));
    auto* message = find(QStringLiteral("snackBarMessage"));
    ASSERT_TRUE(waitUntil([&] { return icon->mapToScene({0, 0}).x() > message->mapToScene({0, 0}).x(); }));

    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::slide));
    auto* stack = find(QStringLiteral("pageStack"));
    auto* entering = stack->property("currentItem").value<QQuickItem*>();
    ASSERT_TRUE(waitUntil([&] { return entering->x() < 0; }));
    ASSERT_TRUE(settled());
    // A label anchored to the page's left edge sits at its right edge.
    auto* label = find(QStringLiteral("testPageLabel"));
    EXPECT_GT(label->mapToScene({0, 0}).x(), window()->width() / 2);

    const int w = window()->width();
    const int y = window()->height() / 2;
    drag(QPoint(w - 4, y), QPoint(w / 4, y));
    ASSERT_TRUE(waitUntil([&] { return page->has_value(); }));
    EXPECT_FALSE(page->value().has_value());
}

// Chinese and Japanese share characters but not their shapes: in Japanese every text of the window
// (the kit's texts, the controls' and those over the settings page) is in the language's family,
// and back in English none keeps it.
TEST_F(RootAppTest, EveryTextTakesTheLanguagesFamily)
{
    const auto families = [&] {
        QMap<QString, QStringList> found; // family -> texts drawn in it
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
                const QString family = item->property("font").value<QFont>().family();
                const QString text = item->property("text").toString();
                if (!text.isEmpty()) found[family] << text.left(20);
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window()->contentItem());
        // Icons are drawn in their own fonts.
        found.remove(iconFontFamily(IconFont::materialIcons));
        found.remove(iconFontFamily(IconFont::materialDesignIcons));
        return found;
    };

    const auto describe = [](const QMap<QString, QStringList>& found) {
        QStringList lines;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            lines << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(" | "));
        return lines.join(QLatin1Char('\n')).toStdString();
    };

    runTask(container->settings().setLocale(AppLocale::ja));
    const QString japanese = theme().fontFamily();
    ASSERT_FALSE(japanese.isEmpty()) << "install fonts-noto-cjk";
    ASSERT_TRUE(settled());
    // Texts take the family once the styles have followed the language.
    const auto onlyJapanese = [&] { return QStringList(families().keys()) == QStringList{japanese}; };
    waitUntil(onlyJapanese);
    QMap<QString, QStringList> shown = families();
    shown.remove(japanese);
    EXPECT_TRUE(shown.isEmpty()) << describe(shown);

    mainWindow->homeController()->openSettings();
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().size() == 2; }));
    ASSERT_TRUE(settled());
    waitUntil(onlyJapanese);
    shown = families();
    shown.remove(japanese);
    EXPECT_TRUE(shown.isEmpty()) << describe(shown);

    runTask(container->settings().setLocale(AppLocale::en));
    waitUntil([&] { return !families().contains(japanese); });
    shown = families();
    EXPECT_FALSE(shown.contains(japanese)) << describe(shown);
}

// The home page shows the server as down only once start-up is through without one.
TEST_F(RootAppTest, HomePageShowsTheServerState)
{
    HomePageController* controller = mainWindow->homeController();
    ASSERT_TRUE(controller);
    const auto indicatorShown = [&] {
        for (const char* name : {"serverIndicator", "serverDestination"})
            for (auto* item : window()->findChildren<QQuickItem*>(QString::fromLatin1(name)))
                if (item->isVisible()) return true;
        return false;
    };
    EXPECT_FALSE(controller->serverDown());
    EXPECT_FALSE(indicatorShown());
    controller->setInitialised();
    EXPECT_TRUE(controller->serverDown());
    ASSERT_TRUE(waitUntil(indicatorShown));
}

} // namespace
} // namespace loomtide::test
