#include "ui/kit/app_icons.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Every code point the window's pages name an icon by.
const QList<int> kNamedCodePoints{
    0xE047, 0xE09C,  0xE0E1,  0xE156,  0xE158,  0xE159,  0xE163,  0xE168,  0xE16A, 0xE190, 0xE192,
    0xE1A3, 0xE206,  0xE21A,  0xE314,  0xE332,  0xE33D,  0xE380,  0xE3DC,  0xE402, 0xE404, 0xE4B6,
    0xE514, 0xE567,  0xE57F,  0xE593,  0xE649,  0xE683,  0xEF46,  0xEF48,  0xEF53, 0xF06E, 0xF128,
    0xF47D, 0xF02A0, 0xF02A1, 0xF0551, 0xF05D0, 0xF014D, 0xF0A7A, 0xF18FA, 0xE900, 0xE904,
};

int inkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++count;
    return count;
}

} // namespace

TEST(AppIconsTest, TheTableCoversEveryNamedCodePointOnce)
{
    QSet<int> seen;
    for (const IconGlyph& icon : iconTable()) {
        EXPECT_FALSE(seen.contains(icon.codePoint)) << std::hex << icon.codePoint << " twice";
        seen.insert(icon.codePoint);
    }
    for (int codePoint : kNamedCodePoints)
        EXPECT_TRUE(seen.contains(codePoint)) << std::hex << codePoint;
    EXPECT_EQ(findIcon(0x1234), nullptr);
    EXPECT_TRUE(AppIcons::glyph(0x1234).isEmpty());
}

// Each glyph exists in the font that is really installed under that family, not in a stand-in the
// font matcher would pick for an unknown family.
TEST(AppIconsTest, EveryFontGlyphOfTheTableExistsInTheInstalledFonts)
{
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
        EXPECT_TRUE(raw.supportsCharacter(icon.glyph)) << icon.name << " (U+" << std::hex << uint32_t(icon.glyph)
                                                       << ") missing from " << raw.familyName().toStdString();
        const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&icon.glyph, 1));
        ASSERT_EQ(indexes.size(), 1);
        EXPECT_FALSE(raw.pathForGlyph(indexes.first()).isEmpty()) << icon.name << " is blank";
        EXPECT_EQ(AppIcons::family(icon.codePoint), iconFontFamily(icon.font));
    }
}

TEST(AppIconsTest, TheOwnGlyphsRenderAsDistinctShapesInTheGivenColour)
{
    const QColor red(200, 30, 40);
    const QImage copy = renderOwnGlyph(0xE900, 48, red);
    const QImage clear = renderOwnGlyph(0xE904, 48, red);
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
                if (pixel.alpha() == 255) {
                    EXPECT_EQ(pixel.rgb(), red.rgb());
                }
            }
    EXPECT_TRUE(AppIcons::isOwn(0xE900));
    EXPECT_TRUE(AppIcons::glyph(0xE900).isEmpty());
    EXPECT_TRUE(renderOwnGlyph(0xE16A, 48, red).isNull());
}

TEST(AppIconsTest, OnlyPointingIconsAreMirrored)
{
    EXPECT_TRUE(AppIcons::isMirrored(0xE09C));
    EXPECT_FALSE(AppIcons::isMirrored(0xE16A));
}
