#include "settings_fixture.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace loomtide::test {
namespace {

class ColorDialogModelTest : public SettingsFixture, public ::testing::Test {
protected:
    // The preferences file is replaced as a whole on every write: a new inode each time.
    ino_t preferencesInode() const
    {
        struct stat info {};
        const QByteArray path = QFile::encodeName(data.filePath(QString::fromLatin1(PreferencesStore::kFileName)));
        return ::stat(path.constData(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST(AccentPaletteTest, NineteenSwatchesWithShadesThenBlackAndWhite)
{
    const QVariantList palette = accentPalette();
    ASSERT_EQ(palette.size(), 21);
    for (int i = 0; i < 19; ++i) {
        const QVariantMap swatch = palette.at(i).toMap();
        const QVariantList shades = swatch.value(QStringLiteral("shades")).toList();
        ASSERT_EQ(shades.size(), 10) << i;
        // The swatch is its 500 shade.
        EXPECT_EQ(shades.at(5).value<QColor>(), swatch.value(QStringLiteral("color")).value<QColor>()) << i;
    }
    EXPECT_EQ(palette.at(19).toMap().value(QStringLiteral("color")).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(palette.at(20).toMap().value(QStringLiteral("color")).value<QColor>(), QColor(Qt::white));
}

TEST_F(ColorDialogModelTest, CancelAfterSeveralPicksRestoresTheOpeningColourAlsoNone)
{
    for (const std::optional<QColor>& opening :
         {std::optional<QColor>(QColor(0x12, 0x34, 0x56)), std::optional<QColor>()}) {
        runTask(container->settings().setPrimaryColor(opening));
        ColorDialogModel dialog(container->settings(), time, std::nullopt, nullptr);
        dialog.pick(QColor(Qt::red), true);
        dialog.pick(QColor(Qt::green), false);
        dialog.toggleDynamic();
        dialog.pick(QColor(Qt::blue), true);
        // The file is written off the event loop; the state shows it once that is done.
        EXPECT_TRUE(waitUntil([&] { return settings().primaryColor == QColor(Qt::blue); }));
        dialog.cancel();
        // The file is written off the event loop; the state shows it once that is done.
        EXPECT_TRUE(waitUntil([&] { return settings().primaryColor == opening; }));
        EXPECT_EQ(dialog.dynamic(), !opening.has_value());
    }
}

TEST_F(ColorDialogModelTest, DynamicColourTogglesBetweenNoneAndTheDefault)
{
    runTask(container->settings().setPrimaryColor(std::nullopt));
    ColorDialogModel dialog(container->settings(), time, std::nullopt, nullptr);
    EXPECT_TRUE(dialog.dynamic());
    dialog.toggleDynamic();
    EXPECT_TRUE(waitUntil([&] { return settings().primaryColor && settings().primaryColor->rgba() == 0xFF315AAEu; }));
    EXPECT_EQ(dialog.hex(), QStringLiteral("315AAE"));
    dialog.toggleDynamic();
    // The file is written off the event loop; the state shows it once that is done.
    EXPECT_TRUE(waitUntil([&] { return settings().primaryColor == std::nullopt; }));
    // OK keeps a typed code.
    EXPECT_FALSE(dialog.pickHex(QStringLiteral("12345")));
    EXPECT_TRUE(dialog.pickHex(QStringLiteral("#a0b1c2")));
    dialog.accept();
    // The file is written off the event loop; the state shows it once that is done.
    EXPECT_TRUE(waitUntil([&] { return settings().primaryColor == QColor(0xA0, 0xB1, 0xC2); }));
}

TEST_F(ColorDialogModelTest, AWheelDragRecoloursAtOnceAndWritesTheFileAFewTimes)
{
    runTask(container->settings().setPrimaryColor(std::nullopt));
    // The dialog stays open until the test closes it.
    OneShot<Navigator::Result> closed;
    dialogHandler = [closed](QUrl, QVariantMap) -> QCoro::Task<Navigator::Result> {
        Navigator::Result result = co_await closed.wait();
        co_return result;
    };
    model->openAccentColor();
    drainEvents();
    ColorDialogModel* dialog = model->colorDialog();
    ASSERT_NE(dialog, nullptr);
    previews.clear();

    // Two seconds of pointer moves, one every 8 ms, then the release.
    std::set<ino_t> files{preferencesInode()};
    int writes = 0;
    constexpr int kMoves = 250;
    for (int i = 0; i < kMoves; ++i) {
        const QColor color = QColor::fromHsv(i % 360, 200, 200);
        dialog->pick(color, false);
        // The window and the page show it at once, from memory.
        ASSERT_TRUE(previews.back().has_value());
        ASSERT_EQ(*previews.back(), color);
        EXPECT_EQ(model->accentColor(), color);
        time.advance(Millis(8));
        // The event loop runs between pointer moves; the file is written off it.
        drainEvents();
        if (files.insert(preferencesInode()).second) ++writes;
    }
    const QColor last = QColor::fromHsv((kMoves - 1) % 360, 200, 200);
    dialog->pick(last, true);
    ASSERT_TRUE(waitUntil([&] { return settings().primaryColor == last; }));
    if (files.insert(preferencesInode()).second) ++writes;
    // At most every 250 ms while moving, and once on release.
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 2000 / 250 + 2);
    EXPECT_EQ(settings().primaryColor, last);

    // OK: the preview ends once the stored colour is the shown one.
    dialog->accept();
    closed.answer(QVariant(true));
    drainEvents();
    waitUntil([&] { return !previews.empty() && !previews.back().has_value(); });
    ASSERT_FALSE(previews.empty());
    EXPECT_FALSE(previews.back().has_value());
    EXPECT_EQ(settings().primaryColor, last);
}

TEST_F(ColorDialogModelTest, ClosingWithTheBarrierKeepsAndStoresThePendingColour)
{
    runTask(container->settings().setPrimaryColor(std::nullopt));
    ColorDialogModel dialog(container->settings(), time, std::nullopt, nullptr);
    dialog.pick(QColor(Qt::magenta), false);
    EXPECT_EQ(settings().primaryColor, std::nullopt);
    dialog.closed();
    EXPECT_EQ(settings().primaryColor, QColor(Qt::magenta));
    // Nothing more is stored once it is closed.
    dialog.pick(QColor(Qt::cyan), true);
    time.advance(Millis(1000));
    EXPECT_EQ(settings().primaryColor, QColor(Qt::magenta));
}

} // namespace
} // namespace loomtide::test
