#include "core/clipboard/image_decoder.h"
#include "image_decode_fault.h"
#include "image_samples.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

using namespace loomtide;

namespace {

constexpr QSize kTruncatedSize(160, 120);

QImage blankTestNoise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

// An uncompressed RGB TIFF whose directory comes first and whose rows each are a strip of their own,
// so that a file cut short keeps its directory and loses pixel data only (Qt writes the directory
// last).
QByteArray tiffWithDirectoryFirst(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int rows = rgb.height();
    const int rowBytes = rgb.width() * 3;
    constexpr int kEntries = 10;
    const int directoryAt = 8;
    const int bitsAt = directoryAt + 2 + kEntries * 12 + 4;
    const int offsetsAt = bitsAt + 6;
    const int countsAt = offsetsAt + 4 * rows;
    const int pixelsAt = countsAt + 4 * rows;
    QByteArray out;
    const auto u16 = [&out](int value) {
        char bytes[2];
        qToLittleEndian<quint16>(quint16(value), bytes);
        out.append(bytes, 2);
    };
    const auto u32 = [&out](qint64 value) {
        char bytes[4];
        qToLittleEndian<quint32>(quint32(value), bytes);
        out.append(bytes, 4);
    };
    // A short value sits in the entry's first two bytes; anything else is a long or an offset.
    const auto entry = [&](int tag, int type, int count, qint64 value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(int(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    out.append("II*\0", 4);
    u32(directoryAt);
    u16(kEntries);
    entry(256, 4, 1, rgb.width());
    entry(257, 4, 1, rows);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, rows, offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, 1);
    entry(279, 4, rows, countsAt);
    entry(284, 3, 1, 1);
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    for (int y = 0; y < rows; ++y)
        u32(pixelsAt + qint64(y) * rowBytes);
    for (int y = 0; y < rows; ++y)
        u32(rowBytes);
    for (int y = 0; y < rows; ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rowBytes);
    return out;
}

// The picture Qt makes of these bytes in this process, whose memory no test has dirtied.
QImage decodedInThisProcess(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    PeerImageReader reader(&buffer);
    return reader.read();
}

// The picture with every row but its last (a bitmap's first in the file) blank: colour 0 of its
// table, or black.
QImage onlyLastRow(const QImage& picture)
{
    QImage out = picture.copy();
    for (int y = 0; y + 1 < out.height(); ++y)
        std::memset(out.scanLine(y), 0, size_t(out.bytesPerLine()));
    return out;
}

QImage asArgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// How many pixels hold the bytes the fault left in the child's memory.
int dirtyPixels(const QImage& image)
{
    const QImage rgb = asArgb(image);
    const int byte = quint8(kDirtyHeapByte);
    const QRgb dirt = qRgb(byte, byte, byte);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += (rgb.pixel(x, y) & 0xFFFFFFu) == (dirt & 0xFFFFFFu);
    return count;
}

// In the clipboard's class (as decodePeerImage runs a full-size decode): its bounds in time leave room
// for the busiest machine, and these pictures are about memory, not time.
ImageDecodeResult runTruncated(ImageDecodeOp op, const QByteArray& bytes, int maxSide = 0)
{
    ImageDecodeJob job;
    job.op = op;
    job.bytes = bytes;
    job.maxSide = maxSide;
    return ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
}

struct TruncatedFile {
    const char* name;
    QByteArray bytes;
    // The picture every path must come to; null when the file does not decode.
    QImage expected;
};

} // namespace

// A child's memory holds what the helper and the child itself left there. A file whose pixel data
// stops early decodes (as Qt's bitmap reader does) with the rows it lacks blank, or fails (PNG, TIFF,
// WebP); GIF and JPEG fill what they lack themselves. Whichever path reads it: the picture, the
// clipboard's PNG, the conversions for sending.
TEST(ImageDecodeBlank, WhatATruncatedFileLacksComesOutBlankOnEveryPath)
{
    const QImage picture = blankTestNoise(kTruncatedSize);
    QImage indexed = picture.convertToFormat(QImage::Format_Indexed8);
    const QByteArray bmp24 = test::encodedImage(picture, "bmp");
    const QByteArray bmp8 = test::encodedImage(indexed, "bmp");
    ASSERT_EQ(bmp24.size(), 54 + kTruncatedSize.width() * kTruncatedSize.height() * 3);
    const qsizetype paletteBytes = bmp8.size() - 54 - qsizetype(kTruncatedSize.width()) * kTruncatedSize.height();
    const QByteArray png = test::encodedImage(picture, "png");
    const QByteArray jpeg = test::encodedImage(picture, "jpeg");
    const QByteArray webp = test::encodedImage(picture, "webp");
    const QByteArray tiff = tiffWithDirectoryFirst(picture);
    const QByteArray gif = test::lzwRepeatingGif(kTruncatedSize, kTruncatedSize);

    std::vector<TruncatedFile> cases;
    // Pixel data that stops after its first row: the picture's last.
    cases.push_back({"24-bit bitmap", bmp24.left(54 + kTruncatedSize.width() * 3), onlyLastRow(picture)});
    cases.push_back({"8-bit bitmap", bmp8.left(54 + paletteBytes + kTruncatedSize.width()), onlyLastRow(indexed)});
    cases.push_back({"GIF", gif.left(gif.size() / 2), {}});
    cases.push_back({"JPEG", jpeg.left(jpeg.size() / 2), {}});
    cases.push_back({"PNG", png.left(png.size() / 2), {}});
    cases.push_back({"TIFF", tiff.left(tiff.size() / 2), {}});
    cases.push_back({"WebP", webp.left(webp.size() / 2), {}});
    // GIF and JPEG fill the rows they lack the same way wherever they decode.
    cases[2].expected = decodedInThisProcess(cases[2].bytes);
    cases[3].expected = decodedInThisProcess(cases[3].bytes);
    ASSERT_FALSE(cases[2].expected.isNull());
    ASSERT_FALSE(cases[3].expected.isNull());

    const test::DecodeFault dirty(ImageDecodeFault::dirtyHeap);
    for (const TruncatedFile& file : cases) {
        SCOPED_TRACE(file.name);
        const bool decodes = !file.expected.isNull();

        const ImageDecodeResult picture = runTruncated(ImageDecodeOp::decode, file.bytes);
        ASSERT_EQ(picture.image.isNull(), !decodes) << picture.error.toStdString();
        if (decodes) {
            EXPECT_EQ(asArgb(picture.image), asArgb(file.expected));
            EXPECT_EQ(dirtyPixels(picture.image), 0);
        } else {
            EXPECT_EQ(picture.error, QStringLiteral("Unable to read image data"));
        }

        // A thumbnail, scaled in the child.
        const ImageDecodeResult thumbnail = runTruncated(ImageDecodeOp::decode, file.bytes, 80);
        EXPECT_EQ(thumbnail.image.isNull(), !decodes) << thumbnail.error.toStdString();
        if (decodes) {
            EXPECT_EQ(thumbnail.image.size(), QSize(80, 60));
            EXPECT_EQ(dirtyPixels(thumbnail.image), 0);
        }

        const ImageDecodeResult clipboard = runTruncated(ImageDecodeOp::clipboardPng, file.bytes);
        if (decodes) {
            ASSERT_EQ(clipboard.kind, ImageDecodeAnswerKind::bytes) << clipboard.error.toStdString();
            EXPECT_EQ(asArgb(QImage::fromData(clipboard.bytes, "PNG")), asArgb(file.expected));
        } else {
            EXPECT_EQ(clipboard.error, QStringLiteral("Failed to decode image: Unable to read image data"));
        }
    }

    // What goes to a peer: a bitmap becomes a PNG (these compress well), a PNG that does not decode is
    // sent as it is.
    for (const TruncatedFile& file : {cases[0], cases[1]}) {
        SCOPED_TRACE(file.name);
        const ImageDecodeResult sent = runTruncated(ImageDecodeOp::convertBmpForSending, file.bytes);
        ASSERT_EQ(sent.kind, ImageDecodeAnswerKind::bytes);
        ASSERT_TRUE(sent.bytes.startsWith("\x89PNG"));
        EXPECT_EQ(asArgb(QImage::fromData(sent.bytes, "PNG")), asArgb(file.expected));
    }
    EXPECT_EQ(runTruncated(ImageDecodeOp::normalizeForSending, cases[4].bytes).kind, ImageDecodeAnswerKind::noBytes);
}
