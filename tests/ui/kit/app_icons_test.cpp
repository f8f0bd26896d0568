/*
 * Checks the icon set from four sides: names against the table, the window's QML against the
 * names, the table against the installed fonts, and the glyphs the app draws itself. The Icon
 * meta-enum is the reference for the names and iconTable() for the entries, so an icon added to
 * either is tested without a change here. The tests share no state and can run in any order.
 */
#include "ui/kit/app_icons.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QMetaEnum>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Counts the pixels that are more than half opaque, whatever their colour, so faint edge pixels
// add nothing to the measured shape.
int inkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++count;
    return count;
}

} // namespace

// Every name has exactly one entry in the table, and the table nothing without a name.
TEST(AppIconsTest, EveryNameHasOneEntryInTheTable)
{
    const QMetaEnum names = QMetaEnum::fromType<Icon>();
    QSet<int> named;
    for (int i = 0; i < names.keyCount(); ++i) {
        const int codePoint = names.value(i);
        // NoIcon is a name without a glyph; the end of the test checks that looking it up finds
        // nothing.
        if (codePoint == int(Icon::NoIcon)) continue;
        EXPECT_FALSE(named.contains(codePoint)) << names.key(i) << " shares its code point";
        named.insert(codePoint);
        EXPECT_NE(findIcon(codePoint), nullptr) << names.key(i) << " has no glyph";
        EXPECT_EQ(AppIcons::name(codePoint), QLatin1String(names.key(i)));
    }
    // The second pass goes the other way, from table to names. Without it, a table entry that no
    // name reaches would go unnoticed.
    QSet<int> seen;
    for (const IconGlyph& icon : iconTable()) {
        EXPECT_FALSE(seen.contains(icon.codePoint())) << std::hex << icon.codePoint() << " twice";
        EXPECT_TRUE(named.contains(icon.codePoint())) << std::hex << icon.codePoint() << " has no name";
        seen.insert(icon.codePoint());
    }
    EXPECT_EQ(seen, named);
    EXPECT_EQ(findIcon(0x1234), nullptr);
    EXPECT_EQ(findIcon(int(Icon::NoIcon)), nullptr);
    EXPECT_TRUE(AppIcons::glyph(0x1234).isEmpty());
    EXPECT_TRUE(AppIcons::name(0x1234).isEmpty());
}

// The window's QML names its icons (AppIcons.MoreHoriz), never by a bare number, and every name it
// uses exists: the QML compiler lets an unknown one through, and the icon would silently be blank.
TEST(AppIconsTest, TheWindowNamesEveryIconItShowsByAKnownName)
{
    const QMetaEnum names = QMetaEnum::fromType<Icon>();
    // Only names with a capital first letter are captured, so a call such as AppIcons.glyph(...)
    // is not taken for an icon.
    const QRegularExpression named(QStringLiteral(R"(\bAppIcons\.([A-Z]\w*))"));
    // Matches a line such as "codePoint: on ? 0xe5d3 : 0". Six-digit numbers, as in colours, do
    // not match because of the closing word boundary, and a number on the line after the property
    // is not seen.
    const QRegularExpression bare(QStringLiteral(R"(((codePoint|CodePoint)\s*:|model:\s*\[).*\b0x[0-9A-Fa-f]{4,5}\b)"));
    int files = 0;
    int uses = 0;
    QDirIterator it(QStringLiteral(":/qt/qml/Loomtide"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const std::string where = file.fileName().toStdString() + ":" + std::to_string(i + 1);
            EXPECT_FALSE(bare.match(lines[i]).hasMatch()) << where << " names an icon by number";
            for (auto match = named.globalMatch(lines[i]); match.hasNext(); ++uses) {
                const QByteArray name = match.next().captured(1).toLatin1();
                bool known = false;
                // The flag tells an unknown name from a known one; the returned value alone could
                // not do so reliably.
                names.keyToValue(name.constData(), &known);
                EXPECT_TRUE(known) << where << ": no icon is named " << name.constData();
            }
        }
    }
    // These floors keep the test from passing on nothing: with a wrong resource path the loop
    // would find no files and check no names.
    EXPECT_GT(files, 50);
    EXPECT_GT(uses, 80);
}

// Each glyph exists in the font that is really installed under that family, not in a stand-in the
// font matcher would pick for an unknown family.
TEST(AppIconsTest, EveryFontGlyphOfTheTableExistsInTheInstalledFonts)
{
    // The fonts have to be loaded before the families are listed, or the icon families could be
    // absent from the list.
    ASSERT_TRUE(loadIconFonts());
    const QStringList families = QFontDatabase::families();
    for (IconFont font : {IconFont::materialIcons, IconFont::materialDesignIcons})
        ASSERT_TRUE(families.contains(iconFontFamily(font))) << iconFontFamily(font).toStdString() << " not installed";

    for (const IconGlyph& icon : iconTable()) {
        if (icon.font == IconFont::own) continue;
        QFont font(iconFontFamily(icon.font));
        font.setPixelSize(24);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), iconFontFamily(icon.font));
        const std::string name = AppIcons::name(icon.codePoint()).toStdString();
        EXPECT_TRUE(raw.supportsCharacter(icon.glyph)) << name << " (U+" << std::hex << uint32_t(icon.glyph)
                                                       << ") missing from " << raw.familyName().toStdString();
        // A code point above U+FFFF takes two QChars but must still give a single glyph index.
        const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&icon.glyph, 1));
        ASSERT_EQ(indexes.size(), 1);
        // A font can map a character to a glyph without an outline, which supportsCharacter would
        // accept.
        EXPECT_FALSE(raw.pathForGlyph(indexes.first()).isEmpty()) << name << " is blank";
        EXPECT_EQ(AppIcons::family(icon.codePoint()), iconFontFamily(icon.font));
    }
}

// The bounds are shares of 48 * 48 = 2304 pixels: more than 230 must be inked, and for the copy
// icon fewer than 1843.
TEST(AppIconsTest, TheOwnGlyphsRenderAsDistinctShapesInTheGivenColour)
{
    const QColor red(200, 30, 40);
    const QImage copy = renderOwnGlyph(int(Icon::CopyFromDevice), 48, red);
    const QImage clear = renderOwnGlyph(int(Icon::ClearHistory), 48, red);
    ASSERT_FALSE(copy.isNull());
    ASSERT_FALSE(clear.isNull());
    EXPECT_EQ(copy.size(), QSize(48, 48));
    // A real shape: neither empty nor a filled square.
    EXPECT_GT(inkPixels(copy), 48 * 48 / 10);
    EXPECT_LT(inkPixels(copy), 48 * 48 * 8 / 10);
    EXPECT_GT(inkPixels(clear), 48 * 48 / 10);
    EXPECT_NE(copy, clear);
    for (const QImage* image : {&copy, &clear})
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const QColor pixel = QColor::fromRgba(image->pixel(x, y));
                // Only opaque pixels are compared, since blended edge pixels can lose colour
                // precision through rounding.
                if (pixel.alpha() == 255) {
                    EXPECT_EQ(pixel.rgb(), red.rgb());
                }
            }
    // The two kinds of icon exclude each other here: an own icon has no font character, and a font
    // icon gives a null image from the own renderer.
    EXPECT_TRUE(AppIcons::isOwn(int(Icon::CopyFromDevice)));
    EXPECT_TRUE(AppIcons::glyph(int(Icon::CopyFromDevice)).isEmpty());
    EXPECT_TRUE(renderOwnGlyph(int(Icon::Close), 48, red).isNull());
}

TEST(AppIconsTest, OnlyPointingIconsAreMirrored)
{
    EXPECT_TRUE(AppIcons::isMirrored(int(Icon::ArrowForwardIos)));
    EXPECT_FALSE(AppIcons::isMirrored(int(Icon::Close)));
}
