/*
 * Loads the settings page and its dialogs from short QML snippets and drives them with real mouse
 * and key events. Input goes through the QML items to the models and on to the settings, and the
 * tests read the result back from the settings, the dialog models or the items. A test first
 * stores the settings it depends on, then builds a dialog model if it needs one, then calls
 * show(), and only after that looks items up by name. Lookups take the first match and give null
 * when nothing has that name.
 */
#include "settings_fixture.h"

#include "core/model/theme_mode.h"
#include "qml_scene.h"
#include "ui/kit/select_key_activation.h"

#include <QTest>

namespace loomtide::test {
namespace {

// The settings page and its dialogs in a window of their own on the offscreen platform, over the
// real settings.
class SettingsPageQmlTest : public SettingsFixture, public ::testing::Test {
protected:
    // Publishes both models before loading, because the bindings in the body read them as soon as
    // the page is created. The default 900 by 1400 is the geometry the page's position checks rely
    // on. A failed load returns from here before the window is shown, with the QML error in the
    // message.
    void show(const QByteArray& body, int width = 900, int height = 1400)
    {
        scene.setContextProperty(QStringLiteral("settingsModel"), model.get());
        scene.setContextProperty(QStringLiteral("dialogModel"), dialogModel);
        ASSERT_TRUE(scene.load(body, QSize(width, height))) << scene.error.toStdString();
        scene.fill(true);
        scene.show();
    }
    // By name among the visual children (a repeater's delegates are not object children).
    QQuickItem* item(const char* name) const { return scene.findAll(name).value(0); }
    QPoint centreOf(const QQuickItem* target) const { return scene.centreOf(target); }
    void click(const QQuickItem* target) { scene.click(target); }

    // Not owned. It points to a model local to the test body and has to be set before show(),
    // which hands its current value to QML; it stays null for tests of the page itself.
    QObject* dialogModel = nullptr;
    QmlScene scene;
    // These two references are shorthand for members of scene, so they have to stay declared after
    // it.
    QQuickWindow& window = scene.window;
    std::unique_ptr<QQuickItem>& root = scene.root;
};

TEST_F(SettingsPageQmlTest, FiveSectionsEveryTileAndTheStandaloneBar)
{
    show("SettingsPage { anchors.fill: parent; model: settingsModel }");
    for (const char* name : {"sectionClipboard",  "sectionHistory",     "sectionNetwork",
                             "sectionColors",     "sectionApplication", "preserveFormattingTile",
                             "saveHistoryTile",   "historyDepthTile",   "clearNowTile",
                             "deviceNameTile",    "networkTile",        "hideUnpairedTile",
                             "blockUnpairedTile", "networkLogTile",     "languageTile",
                             "themeTile",         "accentTile",         "autostartTile",
                             "closeToTrayTile",   "welcomeTile",        "feedbackTile",
                             "homepageTile"}) {
        QQuickItem* found = item(name);
        ASSERT_TRUE(found) << name;
        EXPECT_TRUE(found->isVisible()) << name;
    }
    // The bar exists even when the page is embedded; it is only hidden, so the lookup still
    // succeeds.
    EXPECT_FALSE(item("settingsAppBar")->isVisible());
    // The column is centred and at most 500 wide.
    QQuickItem* section = item("sectionNetwork");
    // In a 900 wide window a centred column of 500 leaves (900 - 500) / 2 = 200 on the left.
    EXPECT_EQ(section->width(), 500);
    EXPECT_NEAR(section->mapToScene(QPointF(0, 0)).x(), 200, 1);
    // With an empty history "Clear now" is dimmed and ignores taps.
    EXPECT_FALSE(item("clearNowTile")->isEnabled());
    click(item("clearNowTile"));
    EXPECT_TRUE(recorded.isEmpty());

    // Removes the first page so that lookups by name can only find items of the second one.
    root.reset();
    show("SettingsPage { anchors.fill: parent; model: settingsModel; standalone: true }", 420, 800);
    EXPECT_TRUE(item("settingsAppBar")->isVisible());
    EXPECT_EQ(item("settingsAppBar")->height(), 56);
    EXPECT_EQ(item("settingsTitle")->property("text").toString(), QStringLiteral("Settings"));
}

TEST_F(SettingsPageQmlTest, TilesAndSwitchesAskForTheOppositeValueAndTheThemeTileCycles)
{
    // Known starting values: the taps below are checked against exact results, with hideUnpaired
    // going from false to true by the tile and back to false by its switch.
    runTask(container->settings().setThemeMode(ThemeMode::light));
    runTask(container->settings().setHideUnpaired(false));
    show("SettingsPage { anchors.fill: parent; model: settingsModel }");

    click(item("hideUnpairedTile"));
    EXPECT_TRUE(settings().hideUnpaired);
    QQuickItem* toggle = item("hideUnpairedTile")->findChild<QQuickItem*>(QStringLiteral("tileSwitch"));
    ASSERT_TRUE(toggle);
    click(toggle);
    EXPECT_FALSE(settings().hideUnpaired);

    // Three taps on the tile (away from its buttons): light, system, dark, light.
    QQuickItem* tile = item("themeTile");
    // Computed once and reused for all three taps: 80 from the tile's left edge, at half its
    // height.
    const QPoint title = tile->mapToScene(QPointF(80, tile->height() / 2)).toPoint();
    std::vector<ThemeMode> modes;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, title);
        drainEvents();
        modes.push_back(settings().themeMode);
    }
    EXPECT_EQ(modes, (std::vector<ThemeMode>{ThemeMode::system, ThemeMode::dark, ThemeMode::light}));
    ASSERT_TRUE(item("themeButton2"));
    click(item("themeButton2"));
    EXPECT_EQ(settings().themeMode, ThemeMode::dark);
    EXPECT_EQ(item("themeTile")->property("subtitle").toString(), QStringLiteral("Dark"));
}

// The theme tile and its three buttons from the keyboard: Tab stops on each, with its focus ring;
// Space and Enter choose.
TEST_F(SettingsPageQmlTest, ThemeButtonsFromTheKeyboard)
{
    show("SettingsPage { anchors.fill: parent; model: settingsModel }");
    SelectKeyActivation keys(window);
    // Key events follow the active focus, which an item only gets while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Presses Tab before comparing, so an item that already has focus is reached only after going
    // all the way round. The limit of 60 turns an unreachable item into a failed assertion instead
    // of an endless loop.
    const auto tabTo = [&](const QQuickItem* wanted) {
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            drainEvents();
            if (window.activeFocusItem() == wanted) return true;
        }
        return false;
    };
    // The ring that marks this item, shown.
    const auto ringShown = [](QQuickItem* marked) {
        // The search is recursive and can also find rings belonging to controls nested in the
        // item, so the ring's control property decides. Without a matching ring the answer is
        // false.
        for (const auto* ring : marked->findChildren<QQuickItem*>(QStringLiteral("focusRing")))
            if (ring->property("control").value<QQuickItem*>() == marked) return ring->isVisible();
        return false;
    };
    // Starting from system makes the first choice, light, a real change.
    ASSERT_EQ(settings().themeMode, ThemeMode::system);

    QQuickItem* light = item("themeButton0");
    ASSERT_TRUE(tabTo(light));
    EXPECT_TRUE(ringShown(light));
    QTest::keyClick(&window, Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(settings().themeMode, ThemeMode::light);

    QQuickItem* dark = item("themeButton2");
    ASSERT_TRUE(tabTo(dark));
    EXPECT_FALSE(ringShown(light));
    QTest::keyClick(&window, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(settings().themeMode, ThemeMode::dark);

    // The tile itself moves to the next mode.
    QQuickItem* tile = item("themeTile");
    ASSERT_TRUE(tabTo(tile));
    EXPECT_TRUE(ringShown(tile));
    // Key_Enter is the keypad's key, while Key_Return above is the main one. The mode was dark, so
    // the next in the cycle is light.
    QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
    drainEvents();
    EXPECT_EQ(settings().themeMode, ThemeMode::light);
}

TEST_F(SettingsPageQmlTest, UncheckingMulticastDisablesTheGroupFieldAtOnce)
{
    runTask(container->settings().setMulticastScan(true));
    NetworkSettingsDialogModel dialog(container->settings(), ui, nullptr);
    dialogModel = &dialog;
    show("NetworkSettingsDialog { model: dialogModel }", 640, 900);
    QQuickItem* groupInput = nullptr;
    // The named item wraps the actual input, so the text field inside is found by its C++ class
    // name.
    for (QQuickItem* child : item("groupField")->findChildren<QQuickItem*>())
        if (child->inherits("QQuickTextField")) groupInput = child;
    ASSERT_TRUE(groupInput);
    EXPECT_TRUE(groupInput->isEnabled());
    EXPECT_EQ(groupInput->property("text").toString(), QStringLiteral("224.0.0.192"));
    click(item("multicastCheck"));
    EXPECT_FALSE(dialog.multicastScan());
    EXPECT_FALSE(groupInput->isEnabled());
    // Nothing is stored before OK.
    EXPECT_TRUE(settings().multicastScan);
}

// The dialog's own gaps and nothing more: 16 after the port and after the group, 4 between the
// mDNS tile and the scan tile, and 4 below the range.
TEST_F(SettingsPageQmlTest, NetworkDialogKeepsItsGapsBetweenFieldsAndTiles)
{
    NetworkSettingsDialogModel dialog(container->settings(), ui, nullptr);
    dialogModel = &dialog;
    show("NetworkSettingsDialog { model: dialogModel }", 640, 900);
    // Both helpers work in scene coordinates, so items with different parents can be compared. A
    // gap is the lower item's top minus the upper item's bottom, and 0 means that they touch.
    const auto top = [&](const char* name) { return item(name)->mapToScene(QPointF(0, 0)).y(); };
    const auto bottom = [&](const char* name) { return item(name)->mapToScene(QPointF(0, item(name)->height())).y(); };
    EXPECT_DOUBLE_EQ(top("multicastCheck") - bottom("portField"), 16);
    EXPECT_DOUBLE_EQ(top("groupField") - bottom("multicastCheck"), 0);
    EXPECT_DOUBLE_EQ(top("mdnsCheck") - bottom("groupField"), 16);
    EXPECT_DOUBLE_EQ(top("mdnsSubtitle") - bottom("mdnsCheck"), 0);
    EXPECT_DOUBLE_EQ(top("scanCheck") - bottom("mdnsSubtitle"), 4);
    EXPECT_DOUBLE_EQ(top("rangeField") - bottom("scanCheck"), 0);
    EXPECT_DOUBLE_EQ(bottom("discoveryContent") - bottom("rangeField"), 4);
}

TEST_F(SettingsPageQmlTest, DraggingOverTheWheelRecoloursLiveAndStoresOnRelease)
{
    // With no stored colour, any value seen later must come from the drag.
    runTask(container->settings().setPrimaryColor(std::nullopt));
    ColorDialogModel dialog(container->settings(), time, std::nullopt, nullptr);
    dialogModel = &dialog;
    show("ColorDialog { model: dialogModel; pickerKind: 1 }", 640, 900);
    QQuickItem* wheel = item("colorWheel");
    ASSERT_TRUE(wheel && wheel->isVisible());
    // Around the ring, from the right to the bottom.
    const QPointF centre = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
    // The drag's radius, 8 inside the wheel's edge so that the pointer stays on the ring; a wheel
    // 200 wide gives 92.
    const double middle = wheel->width() / 2 - 8;
    QTest::mousePress(&window, Qt::LeftButton, {}, (centre + QPointF(middle, 0)).toPoint());
    // Thirty steps of 3 degrees make 90. Scene y grows downwards, so a positive sine moves the
    // pointer from the right towards the bottom.
    for (int i = 1; i <= 30; ++i) {
        const double angle = i * 3.0 * M_PI / 180.0;
        QTest::mouseMove(&window, (centre + QPointF(std::cos(angle) * middle, std::sin(angle) * middle)).toPoint());
    }
    // Shown at once, not stored yet (the store waits for the interval or the release).
    EXPECT_TRUE(dialog.live().has_value());
    EXPECT_EQ(settings().primaryColor, std::nullopt);
    // The same point as the last move, so the release stores the colour already shown live.
    const QPointF end = centre + QPointF(std::cos(M_PI / 2) * middle, std::sin(M_PI / 2) * middle);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, end.toPoint());
    drainEvents();
    ASSERT_TRUE(settings().primaryColor.has_value());
    EXPECT_EQ(*settings().primaryColor, *dialog.live());
    // A quarter turn from red is around the hue of 90 degrees.
    EXPECT_NEAR(settings().primaryColor->hsvHue(), 90, 4);
}

TEST_F(SettingsPageQmlTest, LanguageDialogListsSystemAndTheLanguages)
{
    // The languages are loaded before the model that lists them is built.
    runTask(LocaleSettings::instance().ensureAllLoaded());
    LanguageDialogModel dialog(container->settings(), LocaleSettings::instance(), ui, {});
    dialogModel = &dialog;
    show("LanguageDialog { model: dialogModel }", 640, 900);
    drainEvents();
    ASSERT_TRUE(item("languageEntry0"));
    // Index 22 exists only if the list has at least 23 entries, counting the system entry at index
    // 0.
    ASSERT_TRUE(item("languageEntry22"));
    EXPECT_TRUE(item("languageEntry0")->property("checked").toBool());
    EXPECT_EQ(item("languageEntry2")->property("modelData").toString(), QStringLiteral("العربية"));
}

} // namespace
} // namespace loomtide::test
