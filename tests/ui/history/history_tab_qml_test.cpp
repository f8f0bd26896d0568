#include "history_fixture.h"
#include "image_samples.h"

#include "qml_scene.h"

#include "ui/kit/select_key_activation.h"

#include <QImageReader>
#include <QTest>
#include <algorithm>
#include <functional>

namespace loomtide::test {
namespace {

// The history tab's QML over its real model, in an offscreen window: what shows, and that the
// view reaches the model's operations. Any QML warning fails the test.
class HistoryTabQmlTest : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // An image that cannot be decoded is a case shown on purpose (the error icon).
        scene.warnings.allow(QStringLiteral("Error decoding"));
        scene.warnings.clear();
    }
    void TearDown() override
    {
        root.reset();
        EXPECT_TRUE(scene.warnings.isEmpty()) << scene.warnings.join(QLatin1Char('\n')).toStdString();
        scene.warnings.clear();
        HistoryFixture::TearDown();
    }

    // Right to left the tab sits in a mirrored root, as the window puts it for Arabic.
    void show(int width = 420, int height = 700, bool rightToLeft = false)
    {
        scene.setContextProperty(QStringLiteral("historyModel"), model.get());
        // The fixture's session is the view's from now on.
        model->detach();
        const QByteArray body = rightToLeft ? "Item {\n"
                                              "    LayoutMirroring.enabled: true\n"
                                              "    LayoutMirroring.childrenInherit: true\n"
                                              "    HistoryTab { anchors.fill: parent; model: historyModel }\n"
                                              "}"
                                            : "HistoryTab { model: historyModel }";
        ASSERT_TRUE(scene.load(body, QSize(width, height))) << scene.error.toStdString();
        scene.fill();
        window.show();
        settle();
    }
    static void settle() { QmlScene::settle(); }
    // Visible items by name, in the item tree (a list's header and rows are not QObject children).
    QList<QQuickItem*> all(const char* name) const { return scene.shownAll(name); }
    QQuickItem* one(const char* name) const
    {
        const auto items = all(name);
        return items.isEmpty() ? nullptr : items.first();
    }
    QPoint centreOf(const QQuickItem* item) const { return scene.centreOf(item); }

    QmlScene scene;
    QQuickWindow& window = scene.window;
    std::unique_ptr<QQuickItem>& root = scene.root;
};

TEST_F(HistoryTabQmlTest, EmptyView)
{
    show();
    EXPECT_TRUE(one("historyEmpty"));
    // The model's text, not one of the view's own.
    const QList<QQuickItem*> emptyParts = one("historyEmpty")->childItems();
    ASSERT_EQ(emptyParts.size(), 2);
    EXPECT_EQ(emptyParts.at(1)->property("text").toString(), model->emptyText());
    EXPECT_EQ(all("senderChip").size(), 1);
    auto* select = one("selectButton");
    ASSERT_TRUE(select);
    EXPECT_FALSE(select->isEnabled());
}

// Rows, chips and a tap on a chip; a long press shows the bar, its close button hides it again;
// leaving the tab (the view destroyed) reports the mode off.
TEST_F(HistoryTabQmlTest, RowsChipsAndSelectionBar)
{
    add({text("1", "first line\nsecond", QStringLiteral("aa"), QStringLiteral("Phone")), image("2", "IMG_2.png"),
         text("3", "third", QStringLiteral("bb"), QStringLiteral("Laptop"))});
    show();
    EXPECT_FALSE(one("historyEmpty"));
    EXPECT_EQ(all("senderChip").size(), 4);
    ASSERT_TRUE(waitUntil([&] { return all("historyRowTile").size() == 3; }));
    // The info lines are written as the rows are made, names included while all devices show.
    const QList<QQuickItem*> infoLines = all("historyRowSubtitle");
    ASSERT_EQ(infoLines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(infoLines.at(i)->property("text").toString(), model->rows()->subtitle(i));
    EXPECT_TRUE(infoLines.at(0)->property("text").toString().startsWith(QStringLiteral("\u2068Laptop\u2069 • ↓ • ")));
    // The image entry's file is no image: the error icon shows in its place.
    EXPECT_TRUE(waitUntil([&] { return one("historyRowImageError") != nullptr; }));

    // The chip of "Laptop" (newest first: All, Laptop, Phone, This Device).
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(all("senderChip").at(1)));
    settle();
    EXPECT_EQ(model->selectedSender(), 0);
    ASSERT_TRUE(waitUntil([&] { return all("historyRowTile").size() == 1; }));

    auto* tap = one("historyRowTap");
    ASSERT_TRUE(tap);
    QTest::mousePress(&window, Qt::LeftButton, {}, centreOf(tap));
    QTest::qWait(700);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centreOf(tap));
    settle();
    EXPECT_TRUE(model->selectionMode());
    auto* bar = root->findChild<QQuickItem*>(QStringLiteral("selectionBar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->property("shown").toBool());
    EXPECT_EQ(bar->property("count").toInt(), 1);
    EXPECT_TRUE(one("historyRowCheck"));

    // Unselecting the last entry ends the mode; the bar fades out still showing its figure.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(one("historyRowCheck")));
    settle();
    EXPECT_FALSE(model->selectionMode());
    EXPECT_FALSE(bar->property("shown").toBool());
    auto* count = bar->findChild<QQuickItem*>(QStringLiteral("selectionCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->property("text").toString(), QStringLiteral("1"));
    model->longPress(0);
    settle();
    ASSERT_TRUE(bar->property("shown").toBool());

    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(one("selectionClose")));
    settle();
    EXPECT_FALSE(model->selectionMode());
    EXPECT_EQ(bar->property("count").toInt(), 1);

    model->longPress(0);
    reported.clear();
    root.reset();
    EXPECT_EQ(reported, std::vector<bool>{false});
}

// The bar's "Select all" is offered exactly while the model says so.
TEST_F(HistoryTabQmlTest, SelectAllIsOfferedAsTheModelSays)
{
    add({text("1", "one"), text("2", "two"), text("3", "three")});
    show();
    auto* bar = root->findChild<QQuickItem*>(QStringLiteral("selectionBar"));
    ASSERT_TRUE(bar);
    const struct {
        const char* step;
        std::function<void()> run;
        bool canSelectAll;
    } cases[] = {
        {"one selected", [&] { model->longPress(0); }, true},
        {"all selected", [&] { model->selectAll(); }, false},
        // Nothing left selected ends the mode; the fading bar keeps "3 of 3".
        {"all inverted", [&] { model->invertSelection(); }, false},
        {"one selected again", [&] { model->longPress(1); }, true},
        {"closed with one of three", [&] { model->exitSelection(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        c.run();
        settle();
        EXPECT_EQ(model->canSelectAll(), c.canSelectAll);
        EXPECT_EQ(bar->property("canSelectAll").toBool(), c.canSelectAll);
    }
}

// Rows read their images through the provider: a picture shows, while a peer's SVG saved under a
// raster name (which would show the local file it names) and a picture too large to decode show the
// broken-image icon.
TEST_F(HistoryTabQmlTest, RowImagesShowOrBreak)
{
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"))
        << "the SVG plugin is not installed: this test would prove nothing";
    const QString folder = store->historyDirectory();
    const QString marker = folder + QStringLiteral("/marker.png");
    ASSERT_TRUE(filledImage(QSize(16, 16), QColor(1, 222, 3)).save(marker));
    const std::pair<const char*, QByteArray> files[] = {
        {"IMG_1.tiff", svgShowing(marker)},
        {"IMG_2.png", svgShowing(QStringLiteral("../%1/marker.png").arg(QFileInfo(folder).fileName()))},
        {"IMG_3.png", pngClaiming(QSize(60000, 60000))},
    };
    for (const auto& [name, bytes] : files) {
        ClipboardEntry entry = image(name, name);
        ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + QLatin1String(name), bytes));
        add({entry});
    }
    ClipboardEntry picture = image("IMG_4.png", "IMG_4.png");
    ASSERT_TRUE(filledImage(QSize(300, 100), Qt::red).save(folder + QStringLiteral("/IMG_4.png")));
    add({picture});
    show();
    ASSERT_TRUE(waitUntil([&] { return all("historyRowTile").size() == 4; }));
    EXPECT_TRUE(waitUntil([&] { return all("historyRowImageError").size() == 3; }));
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* shown = one("historyRowImage");
        return shown && shown->property("status").toInt() == 1;
    }));
    EXPECT_EQ(all("historyRowImage").size(), 1);
    // Decoded at 500 pixels wide (the device pixel ratio is 1 here).
    EXPECT_EQ(one("historyRowImage")->implicitWidth(), 500);
}

// Over chips that overflow the wheel moves the chips; over chips that fit it is the list's.
TEST_F(HistoryTabQmlTest, WheelOverChips)
{
    std::vector<ClipboardEntry> entries;
    for (int i = 0; i < 30; ++i)
        entries.push_back(text(QByteArray::number(i).constData(), "x", QStringLiteral("fp%1").arg(i),
                               QStringLiteral("Device number %1").arg(i)));
    add(std::move(entries));
    show(420, 500);
    auto* chipRow = root->findChild<QQuickItem*>(QStringLiteral("chipRow"));
    auto* list = root->findChild<QQuickItem*>(QStringLiteral("historyList"));
    ASSERT_TRUE(chipRow && list);
    const double listY = list->property("contentY").toDouble();
    const QPoint at = centreOf(chipRow);
    QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &wheel);
    settle();
    EXPECT_GT(chipRow->property("contentX").toDouble(), 0.0);
    EXPECT_EQ(list->property("contentY").toDouble(), listY);
}

// The chip row starts on the start side whether it fits or overflows: its first chip sits the
// start space (16 px, or the centred column's side in card style) from the start edge, the next
// chips follow towards the end, and the row ends 10 px before the end edge. Right to left, in
// Arabic, that is the mirror image.
struct ChipRowCase {
    const char* name;
    int devices;
    int width;
    bool rightToLeft;
    double start;
};

void PrintTo(const ChipRowCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryChipRowTest : public HistoryTabQmlTest, public ::testing::WithParamInterface<ChipRowCase> {};

TEST_P(HistoryChipRowTest, StartsOnTheStartSide)
{
    const ChipRowCase& c = GetParam();
    if (c.rightToLeft) runTask(LocaleSettings::instance().setLocale(AppLocale::ar));
    std::vector<ClipboardEntry> entries;
    for (int i = 0; i < c.devices; ++i)
        entries.push_back(text(QByteArray::number(i).constData(), "x", QStringLiteral("fp%1").arg(i),
                               QStringLiteral("Device %1").arg(i)));
    add(std::move(entries));
    show(c.width, 500, c.rightToLeft);
    const QList<QQuickItem*> chips = all("senderChip");
    ASSERT_EQ(chips.size(), c.devices == 0 ? 1 : c.devices + 1);
    auto* chipRow = root->findChild<QQuickItem*>(QStringLiteral("chipRow"));
    ASSERT_TRUE(chipRow);
    // Where an item starts along the reading direction, from the tab's start edge.
    const auto fromStart = [&](const QQuickItem* item) {
        const double left = item->mapToItem(root.get(), QPointF(0, 0)).x();
        return c.rightToLeft ? c.width - (left + item->width()) : left;
    };
    EXPECT_DOUBLE_EQ(fromStart(chips.first()), c.start);
    for (int i = 1; i < chips.size(); ++i)
        EXPECT_DOUBLE_EQ(fromStart(chips.at(i)), fromStart(chips.at(i - 1)) + chips.at(i - 1)->width() + 6) << i;

    // Scrolled to its end, the row leaves 10 px after the select button.
    const double overflow = chipRow->property("contentWidth").toDouble() - chipRow->width();
    ASSERT_EQ(overflow > 0, c.devices > 4);
    if (overflow <= 0) return;
    chipRow->setProperty("contentX", c.rightToLeft ? 0.0 : overflow);
    settle();
    QQuickItem* select = one("selectButton");
    ASSERT_TRUE(select);
    EXPECT_DOUBLE_EQ(c.width - (fromStart(select) + select->width()), 10);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HistoryChipRowTest,
                         ::testing::Values(ChipRowCase{"EmptyCompact", 0, 420, false, 16},
                                           ChipRowCase{"EmptyCompactArabic", 0, 420, true, 16},
                                           ChipRowCase{"EmptyCardArabic", 0, 600, true, 50},
                                           ChipRowCase{"TwoDevicesCard", 2, 600, false, 50},
                                           ChipRowCase{"TwoDevicesCardArabic", 2, 600, true, 50},
                                           ChipRowCase{"Overflowing", 12, 420, false, 16},
                                           ChipRowCase{"OverflowingArabic", 12, 420, true, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The keyboard alone: Tab reaches the chips and the rows, each with its focus ring; Space on a chip
// chooses it, Enter on a row copies its entry as a tap does.
TEST_F(HistoryTabQmlTest, ChipsAndRowsFromTheKeyboard)
{
    add({text("1", "first line", QStringLiteral("aa"), QStringLiteral("Phone")),
         text("3", "third", QStringLiteral("bb"), QStringLiteral("Laptop"))});
    show();
    SelectKeyActivation keys(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return all("historyRowTile").size() == 2; }));
    const auto tabTo = [&](const std::function<bool(QQuickItem*)>& wanted) -> QQuickItem* {
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            settle();
            if (QQuickItem* at = window.activeFocusItem(); at && wanted(at)) return at;
        }
        return nullptr;
    };
    // The ring that marks this item, shown.
    const auto ringShown = [](QQuickItem* marked) {
        for (const auto* ring : marked->findChildren<QQuickItem*>(QStringLiteral("focusRing")))
            if (ring->property("control").value<QQuickItem*>() == marked) return ring->isVisible();
        return false;
    };

    // The chip of "Laptop" (All, Laptop, Phone, This Device).
    QQuickItem* laptop = all("senderChip").at(1);
    ASSERT_TRUE(tabTo([&](QQuickItem* at) { return at == laptop; }));
    EXPECT_TRUE(ringShown(laptop));
    QTest::keyClick(&window, Qt::Key_Space);
    settle();
    EXPECT_EQ(model->selectedSender(), 0);
    ASSERT_TRUE(waitUntil([&] { return all("historyRowTile").size() == 1; }));

    QQuickItem* row = tabTo([](QQuickItem* at) { return at->objectName() == QLatin1String("historyRowKey"); });
    ASSERT_TRUE(row);
    EXPECT_TRUE(ringShown(row));
    EXPECT_TRUE(clipboard.content().formats.empty());
    QTest::keyClick(&window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !clipboard.content().formats.empty(); }));
    const auto& formats = clipboard.content().formats;
    EXPECT_TRUE(std::any_of(formats.begin(), formats.end(), [](const auto& f) { return f.second == "third"; }));
    EXPECT_FALSE(model->selectionMode());
}

} // namespace
} // namespace loomtide::test
