#include "i18n/translation_provider.h"
#include "qml_scene.h"
#include "ui/kit/focus_scroll.h"
#include "ui/kit/select_key_activation.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// A button, a text field, an area the mouse uses through a MouseArea and a paired device card,
// counting what each was asked to do.
const QByteArray kScene = R"(
Column {
    id: scene
    property int buttonClicks: 0
    property int submits: 0
    property int areaClicks: 0
    property int copies: 0
    property int pastes: 0
    property int addressTaps: 0
    spacing: 8

    AppButton { objectName: "button"; text: "Send"; onClicked: scene.buttonClicks++ }
    TextField { objectName: "field"; width: 200; onAccepted: scene.submits++ }
    Item {
        objectName: "area"
        width: 200
        height: 40
        KeyTarget { objectName: "areaKey"; anchors.fill: parent; onClicked: scene.areaClicks++ }
        MouseArea { anchors.fill: parent; onClicked: scene.areaClicks++ }
    }
    DeviceCard {
        width: 320
        paired: true
        name: "Laptop"
        address: "192.168.1.20"
        onCopyPressed: scene.copies++
        onPastePressed: scene.pastes++
        onAddressTapped: scene.addressTaps++
    }
}
)";

class SelectKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(
            kScene, QSize(640, 480),
            QVariantMap{{QStringLiteral("I18n"), QVariant::fromValue(static_cast<QObject*>(&translations))}});
        ASSERT_TRUE(scene->root) << scene->error.toStdString();
        keys = std::make_unique<SelectKeyActivation>(scene->window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scene->window));
    }

    int count(const char* name) const { return scene->root->property(name).toInt(); }
    QQuickItem* focused() const { return scene->window.activeFocusItem(); }
    QQuickItem* named(const char* name) const { return scene->find(name); }

    // Tab until the item has the focus; false after a whole round without it.
    bool tabTo(const QQuickItem* item)
    {
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(&scene->window, Qt::Key_Tab);
            if (focused() == item) return true;
        }
        return false;
    }
    // Whether the ring that marks this item shows.
    static bool ringShown(QQuickItem* item)
    {
        for (const auto* ring : item->findChildren<QQuickItem*>(QStringLiteral("focusRing")))
            if (ring->property("control").value<QQuickItem*>() == item) return ring->isVisible();
        return false;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&scene->window, k, modifiers);
    }

    TranslationProvider translations;
    std::unique_ptr<QmlScene> scene;
    std::unique_ptr<SelectKeyActivation> keys;
};

// Space, Return, Enter and the Select key each activate the focused button once.
TEST_F(SelectKeysTest, EverySelectKeyActivatesTheFocusedButtonOnce)
{
    QQuickItem* button = named("button");
    ASSERT_TRUE(tabTo(button));
    EXPECT_TRUE(ringShown(button));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{Qt::Key_Space, Qt::NoModifier},
                          {Qt::Key_Return, Qt::NoModifier},
                          {Qt::Key_Enter, Qt::KeypadModifier},
                          {Qt::Key_Select, Qt::NoModifier}};
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        key(c.key, c.modifiers);
        EXPECT_EQ(count("buttonClicks"), ++expected);
    }
    // Held down, the key repeats: still one activation, on the release.
    QTest::simulateEvent(&scene->window, true, Qt::Key_Return, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(&scene->window, true, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(&scene->window, true, Qt::Key_Return, Qt::NoModifier, QString(), true);
    EXPECT_EQ(count("buttonClicks"), expected);
    EXPECT_TRUE(button->property("down").toBool());
    QTest::simulateEvent(&scene->window, false, Qt::Key_Return, Qt::NoModifier, QString(), false);
    EXPECT_EQ(count("buttonClicks"), ++expected);
    // Control+Return is no Select key.
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(count("buttonClicks"), expected);
}

// Enter in a text field still submits it; it presses no button.
TEST_F(SelectKeysTest, ATextFieldKeepsEnter)
{
    ASSERT_TRUE(tabTo(named("field")));
    key(Qt::Key_Return);
    EXPECT_EQ(count("submits"), 1);
    EXPECT_EQ(count("buttonClicks"), 0);
}

// An area the mouse uses through a MouseArea is reached by Tab and used with the keys; a click
// still counts once.
TEST_F(SelectKeysTest, AMouseAreaIsReachedAndUsedFromTheKeyboard)
{
    QQuickItem* area = named("areaKey");
    ASSERT_TRUE(tabTo(area));
    EXPECT_TRUE(ringShown(area));
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(count("areaClicks"), 2);
    const QQuickItem* box = named("area");
    QTest::mouseClick(&scene->window, Qt::LeftButton, {},
                      box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
    EXPECT_EQ(count("areaClicks"), 3);
}

// Both halves of a device card and its address take the focus in turn and act on the keys.
TEST_F(SelectKeysTest, TheDeviceCardsHalvesAndAddressWorkFromTheKeyboard)
{
    QQuickItem* address = named("deviceAddressKey");
    QQuickItem* copy = named("copyButton");
    QQuickItem* paste = named("pasteButton");
    ASSERT_TRUE(address && copy && paste);
    ASSERT_TRUE(tabTo(address));
    key(Qt::Key_Return);
    EXPECT_EQ(count("addressTaps"), 1);
    QTest::keyClick(&scene->window, Qt::Key_Tab);
    ASSERT_EQ(focused(), copy);
    EXPECT_TRUE(ringShown(copy));
    key(Qt::Key_Return);
    EXPECT_EQ(count("copies"), 1);
    QTest::keyClick(&scene->window, Qt::Key_Tab);
    ASSERT_EQ(focused(), paste);
    EXPECT_FALSE(ringShown(copy));
    EXPECT_TRUE(ringShown(paste));
    key(Qt::Key_Space);
    EXPECT_EQ(count("pastes"), 1);
    EXPECT_EQ(count("copies"), 1);
}

// A click gives the button the focus, but the ring marks only focus that came from the keyboard.
TEST_F(SelectKeysTest, TheRingMarksKeyboardFocusOnly)
{
    QQuickItem* button = named("button");
    QTest::mouseClick(&scene->window, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_EQ(count("buttonClicks"), 1);
    EXPECT_TRUE(button->hasActiveFocus());
    EXPECT_FALSE(ringShown(button));
}

// Tab to a button below the end of a scrolling list brings it into sight; back up, the list
// follows.
TEST(FocusScrollTest, TheFocusedControlIsScrolledIntoSight)
{
    QmlScene scene(R"(
Flickable {
    objectName: "list"
    width: 300
    height: 200
    contentHeight: column.height
    Column {
        id: column
        Repeater {
            model: 12
            AppButton { required property int index; objectName: "button" + index; text: "Button " + index }
        }
    }
})",
                   QSize(640, 480));
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    FocusScroll scroll(scene.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window));
    auto* list = scene.root.get();
    list->setSize(QSizeF(300, 200));
    const auto inSight = [&](const QQuickItem* item) {
        const QRectF box = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
        return box.top() >= 0 && box.bottom() <= list->height();
    };
    QQuickItem* last = nullptr;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        last = scene.window.activeFocusItem();
        ASSERT_TRUE(last);
        EXPECT_TRUE(inSight(last)) << last->objectName().toStdString();
    }
    EXPECT_EQ(last->objectName(), "button11");
    EXPECT_GT(list->property("contentY").toReal(), 0);
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(&scene.window, Qt::Key_Backtab);
    EXPECT_EQ(scene.window.activeFocusItem()->objectName(), "button0");
    EXPECT_TRUE(inSight(scene.window.activeFocusItem()));
    EXPECT_EQ(list->property("contentY").toReal(), 0);
}

} // namespace
