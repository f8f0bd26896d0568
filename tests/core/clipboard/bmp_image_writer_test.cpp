/*
 * Checks the bitmap that BmpImageWriter builds in memory: the header fields at their byte offsets,
 * then the pixels behind them. A writer is used in a fixed order, writeHeader before writePixels
 * and forceOpaque last. The decoder serves as a counter-check that the result is a readable image.
 */
#include "core/clipboard/bmp_image_writer.h"
#include "core/clipboard/image_codec.h"
#include "core/util/error.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// The header fields are little-endian, so they are converted explicitly and read the same on any
// host.
quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
qint32 s32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}
quint16 u16At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Lays the channels out as R, G, B, A bytes, the order the writer takes and stores.
QByteArray rgbaOf(std::initializer_list<QRgb> pixels)
{
    QByteArray out;
    for (QRgb p : pixels)
        for (int channel : {qRed(p), qGreen(p), qBlue(p), qAlpha(p)})
            out += char(channel);
    return out;
}

} // namespace

TEST(BmpImageWriter, HeaderOfThreeByTwo)
{
    BmpImageWriter writer;
    writer.writeHeader(4 * 3 * 2, 3, 2);
    const QByteArray& bmp = writer.bytes();

    // 122 header bytes plus 4 * 3 * 2 = 24 pixel bytes make 146.
    ASSERT_EQ(bmp.size(), 146);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    struct Field {
        int offset;
        qint64 value;
        int size;
    };
    // Offset, value and width of each field. The height at offset 22 is -2: a negative height
    // means the top row comes first. The mask 0x000000FF for red selects the first byte of each
    // pixel, so RGBA bytes need no swapping.
    const Field fields[] = {
        {2, 146, 4}, {6, 0, 4},           {10, 122, 4},        {14, 108, 4},        {18, 3, 4},
        {22, -2, 4}, {26, 1, 2},          {28, 32, 2},         {30, 3, 4},          {34, 24, 4},
        {38, 0, 4},  {54, 0x000000FF, 4}, {58, 0x0000FF00, 4}, {62, 0x00FF0000, 4}, {66, 0xFF000000, 4},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.offset);
        // The width picks the reader, and a negative value needs the signed one: read unsigned, -2
        // would come back as 4294967294.
        if (f.size == 2)
            EXPECT_EQ(u16At(bmp, f.offset), f.value);
        else if (f.value < 0)
            EXPECT_EQ(s32At(bmp, f.offset), f.value);
        else
            EXPECT_EQ(u32At(bmp, f.offset), quint32(f.value));
    }
    // Resolutions, colour counts, colour space, end points, gamma and the pixels start out zero.
    EXPECT_EQ(bmp.mid(38, 16), QByteArray(16, '\0'));
    EXPECT_EQ(bmp.mid(70, 52), QByteArray(52, '\0'));
    EXPECT_EQ(bmp.mid(122), QByteArray(24, '\0'));
}

TEST(BmpImageWriter, PixelsRoundTripThroughTheDecoderTopRowFirst)
{
    const QByteArray pixels = rgbaOf({qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(10, 20, 30, 128),
                                      qRgba(1, 2, 3, 255), qRgba(4, 5, 6, 0), qRgba(7, 8, 9, 255)});
    BmpImageWriter writer;
    writer.writeHeader(pixels.size(), 3, 2);
    writer.writePixels(pixels);
    // The pixels are stored byte for byte as given, directly behind the header.
    EXPECT_EQ(writer.bytes().mid(122), pixels);

    const auto image = decodeBmpBytes(writer.bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(3, 2));
    EXPECT_EQ(image->pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image->pixel(2, 0), qRgba(10, 20, 30, 128));
    EXPECT_EQ(image->pixel(2, 1), qRgba(7, 8, 9, 255));
}

TEST(BmpImageWriter, ForceOpaqueSetsEveryAlphaAndNothingElse)
{
    const QByteArray pixels = rgbaOf({qRgba(10, 20, 30, 0), qRgba(40, 50, 60, 128)});
    BmpImageWriter writer;
    writer.writeHeader(pixels.size(), 2, 1);
    writer.writePixels(pixels);
    // A copy made beforehand, to show that forceOpaque leaves the header alone.
    const QByteArray header = writer.bytes().left(122);
    writer.forceOpaque();

    EXPECT_EQ(writer.bytes().left(122), header);
    EXPECT_EQ(writer.bytes().mid(122), rgbaOf({qRgba(10, 20, 30, 255), qRgba(40, 50, 60, 255)}));
}

TEST(BmpImageWriter, TooFewPixelBytesFail)
{
    BmpImageWriter writer;
    writer.writeHeader(4 * 2 * 2, 2, 2);
    // A 2 by 2 image needs 16 bytes, so 15 are one too few. The writer remains usable after the
    // error.
    EXPECT_THROW(writer.writePixels(QByteArray(15, '\x7f')), Error);
    // Extra bytes beyond the pixel count are left out.
    writer.writePixels(QByteArray(20, '\x7f'));
    EXPECT_EQ(writer.bytes().size(), 122 + 16);

    BmpImageWriter noHeader;
    // One whole pixel is still refused when no header has set the size.
    EXPECT_THROW(noHeader.writePixels(QByteArray(4, '\0')), Error);
}
