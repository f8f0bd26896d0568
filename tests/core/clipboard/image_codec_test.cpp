/*
 * Checks the image codec helpers on small pictures built in memory, with no files involved. The
 * tests cover telling a format that can hold alpha from pixels that use it, decoders that accept
 * one format or either, the bytes the encoders write, and the conversion to straight RGBA. Each
 * test builds its own images through the two helpers below, so they share no state and run in any
 * order.
 */
#include "core/clipboard/image_codec.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

QByteArray encodeAs(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QImage filled(QImage::Format format, QColor colour, QSize size = QSize(8, 6))
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ImageCodec, AlphaDetection)
{
    // The two flags part ways for an ARGB picture whose pixels are all 255: it has the channel,
    // but nothing in it varies.
    struct Case {
        const char* name;
        QImage image;
        bool alphaChannel;
        bool varyingAlpha;
    };
    QImage oneHalf = filled(QImage::Format_ARGB32, QColor(10, 20, 30, 255));
    // The last pixel of the 8 x 6 picture, so a scan that stops early misses it.
    oneHalf.setPixel(7, 5, qRgba(10, 20, 30, 128));
    QImage oneHalfPremultiplied = oneHalf.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage deepNearlyOpaque = filled(QImage::Format_RGBA64, QColor(10, 20, 30, 255));
    // 65534 of 65535 rounds to 255 in 8 bits, so this pixel looks opaque unless its alpha is read
    // at full depth.
    deepNearlyOpaque.setPixelColor(0, 0, QColor::fromRgba64(qRgba64(1000, 2000, 3000, 65534)));
    QImage indexed(4, 4, QImage::Format_Indexed8);
    // Alpha comes from the colour table here: the pixels hold only indexes, and one of them picks
    // the transparent entry.
    indexed.setColorTable({qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 0)});
    indexed.fill(0);
    indexed.setPixel(3, 3, 1);

    const Case cases[] = {
        {"opaque RGB", filled(QImage::Format_RGB32, Qt::red), false, false},
        {"grey", filled(QImage::Format_Grayscale8, Qt::gray), false, false},
        {"all-opaque RGBA", filled(QImage::Format_ARGB32, QColor(1, 2, 3, 255)), true, false},
        {"all-opaque RGBA8888", filled(QImage::Format_RGBA8888, QColor(1, 2, 3, 255)), true, false},
        {"one half-transparent pixel", oneHalf, true, true},
        {"premultiplied", oneHalfPremultiplied, true, true},
        {"RGBA8888 half-transparent", oneHalf.convertToFormat(QImage::Format_RGBA8888), true, true},
        {"16-bit alpha just below opaque", deepNearlyOpaque, true, true},
        {"palette with a transparent entry", indexed, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasAlphaChannel(c.image), c.alphaChannel);
        EXPECT_EQ(hasVaryingAlpha(c.image), c.varyingAlpha);
    }
}

TEST(ImageCodec, DecodersKeepToTheirFormat)
{
    const QImage image = filled(QImage::Format_ARGB32, QColor(10, 20, 30, 128));
    const QByteArray png = encodeAs(image, "PNG");
    const QByteArray bmp = encodeAs(image, "BMP");

    // An assertion, since the next line dereferences the result.
    ASSERT_TRUE(decodePngBytes(png));
    EXPECT_EQ(decodePngBytes(png)->pixel(0, 0), qRgba(10, 20, 30, 128));
    EXPECT_TRUE(decodeBmpBytes(bmp));
    EXPECT_FALSE(decodePngBytes(bmp));
    EXPECT_FALSE(decodeBmpBytes(png));
    EXPECT_FALSE(decodePngBytes(png.left(png.size() / 2)));
    EXPECT_FALSE(decodePngBytes(QByteArray()));
    EXPECT_TRUE(decodeImageBytes(png));
    EXPECT_TRUE(decodeImageBytes(bmp));
    EXPECT_FALSE(decodeImageBytes("not an image"));
}

TEST(ImageCodec, EncodersWriteTheirFormats)
{
    const QImage image = filled(QImage::Format_RGB32, QColor(200, 100, 50));
    const QByteArray jpeg = encodeJpeg(image);
    const QByteArray png = encodePng(image);
    ASSERT_GE(jpeg.size(), 3);
    EXPECT_EQ(jpeg.left(3), QByteArray("\xFF\xD8\xFF"));
    EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
    ASSERT_TRUE(decodePngBytes(png));
    EXPECT_EQ(decodePngBytes(png)->pixel(3, 3), qRgb(200, 100, 50));
    EXPECT_TRUE(encodePng(QImage()).isEmpty());
}

TEST(ImageCodec, StraightRgbaBytesUndoPremultiplication)
{
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    // Red 200 at alpha 128 is stored as 100, and 100 * 255 / 128 gives back about 199: hence the
    // tolerance of 1 below.
    image.setPixel(0, 0, qPremultiply(qRgba(200, 100, 50, 128)));
    image.setPixel(1, 0, qRgba(1, 2, 3, 255));

    const QByteArray rgba = straightRgbaBytes(image);
    ASSERT_EQ(rgba.size(), 8);
    const int expected[] = {200, 100, 50, 128, 1, 2, 3, 255};
    // The cast matters where char is signed: 200 would read as -56.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(quint8(rgba[i]), expected[i], 1) << i;
}
