/*
 * Builds PNG, bitmap, TIFF and WebP samples in memory and checks which format, if any, the
 * image-sending functions turn them into. Noise compresses poorly and a flat colour well, so the
 * choice of sample sets the bytes per pixel, while one half-transparent pixel brings in alpha.
 * normalizeImageForSending yields JPEG bytes or no value; convertBmpForSending yields PNG bytes,
 * JPEG bytes or no value. Each call goes through runTask, which hands back the finished result.
 */
#include "core/clipboard/bmp_image_writer.h"
#include "core/clipboard/image_codec.h"
#include "core/clipboard/image_for_sending.h"
#include "run_task.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace loomtide;
using test::runTask;

namespace {

// The fixed seed repeats the same pixels on each run, so encoded sizes stay put. ORing in
// 0xFF000000 makes alpha 255, so even an ARGB32 result is fully opaque.
QImage noisy(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QRandomGenerator random(7);
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

QImage flat(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(QColor(30, 120, 200));
    return image;
}

QImage withOneHalfTransparentPixel(QImage image)
{
    // RGB32 has no alpha to store, so the conversion must come before setPixel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 128));
    return image;
}

QByteArray encodedAs(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QByteArray encodedPng(const QImage& image)
{
    return encodedAs(image, "PNG");
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. The cast to quint8 keeps a negative
// char from sign-extending into the upper bits, and 0u - (crc & 1u) is a mask of all ones or all
// zeros, so the polynomial is applied only when the low bit is set.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Grows a PNG to exactly totalBytes with a private ancillary chunk before IEND, which decoders skip.
QByteArray paddedPng(const QByteArray& png, qsizetype totalBytes)
{
    // IEND has no data, so it takes 12 bytes: length, type and CRC, 4 each. The input must end
    // with it.
    const qsizetype iend = png.size() - 12;
    // The new chunk costs 12 bytes besides its data: a 5,000-byte PNG grown to 200,000 gets
    // 194,988 data bytes.
    const qsizetype dataBytes = totalBytes - png.size() - 12;
    EXPECT_GE(dataBytes, 0);
    QByteArray body = "prVt" + QByteArray(dataBytes, 'x');
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(dataBytes), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    // The CRC covers the chunk's type and data but not its length, hence body rather than chunk.
    qToBigEndian(crc32Of(body), crc.data());
    chunk += crc;
    return png.left(iend) + chunk + png.mid(iend);
}

QByteArray bmpOf(const QImage& image)
{
    const QByteArray rgba = straightRgbaBytes(image);
    BmpImageWriter writer;
    writer.writeHeader(rgba.size(), image.width(), image.height());
    writer.writePixels(rgba);
    return writer.bytes();
}

bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}
bool isPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG");
}

} // namespace

// A result means JPEG, no value means the input is not replaced. The ARGB32 case shows that pixel
// values decide, not the presence of an alpha channel; the bitmap holds the same noise as the
// first case, yet yields nothing.
TEST(NormalizeImageForSending, JpegOnlyForOpaqueImagesThatCompressPoorly)
{
    struct Case {
        const char* name;
        QByteArray png;
        bool toJpeg;
    };
    const QSize size(200, 150);
    const Case cases[] = {
        {"noisy", encodedPng(noisy(size)), true},
        {"flat", encodedPng(flat(size)), false},
        {"noisy with alpha, all opaque", encodedPng(noisy(size, QImage::Format_ARGB32)), true},
        {"noisy with one half-transparent pixel", encodedPng(withOneHalfTransparentPixel(noisy(size))), false},
        {"flat with one half-transparent pixel", encodedPng(withOneHalfTransparentPixel(flat(size))), false},
        {"not a PNG", QByteArray("not a PNG at all"), false},
        {"a bitmap", bmpOf(noisy(size)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runTask(normalizeImageForSending(c.png));
        EXPECT_EQ(result.has_value(), c.toJpeg);
        if (result) {
            EXPECT_TRUE(isJpeg(*result));
            const auto decoded = decodeImageBytes(*result);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->size(), size);
        }
    }
}

TEST(NormalizeImageForSending, ThresholdIsPixelsPerPngByte)
{
    // 1000 × 1000 pixels: below 3.141592 pixels per byte, that is from 318,310 bytes up, goes as JPEG.
    const QByteArray png = encodedPng(flat(QSize(1000, 1000)));
    // 1,000,000 / 318,309 is about 3.141601, above the threshold; 1,000,000 / 318,310 is about
    // 3.1415915, just below it.
    const struct {
        qsizetype bytes;
        bool toJpeg;
    } cases[] = {{200'000, false}, {318'309, false}, {318'310, true}, {600'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray padded = paddedPng(png, c.bytes);
        ASSERT_EQ(padded.size(), c.bytes);
        EXPECT_EQ(runTask(normalizeImageForSending(padded)).has_value(), c.toJpeg);
    }
    // Transparency keeps a PNG whatever its size.
    const QByteArray transparent = paddedPng(encodedPng(withOneHalfTransparentPixel(flat(QSize(1000, 1000)))), 600'000);
    // The opaque picture became a JPEG at this same size above, so the one pixel alone makes the
    // difference.
    EXPECT_FALSE(runTask(normalizeImageForSending(transparent)));
}

TEST(ConvertBmpForSending, PngOrJpegByFirstByte)
{
    struct Case {
        const char* name;
        QByteArray bmp;
        std::optional<bool> png; // none: nothing comes back
    };
    const QSize size(120, 90);
    const Case cases[] = {
        {"noisy", bmpOf(noisy(size)), false},
        {"flat", bmpOf(flat(size)), true},
        {"noisy with one half-transparent pixel", bmpOf(withOneHalfTransparentPixel(noisy(size))), true},
        {"undecodable", QByteArray("BM but nothing else"), std::nullopt},
        {"a PNG", encodedPng(flat(size)), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = runTask(convertBmpForSending(c.bmp));
        // Must stop the test on a mismatch: past the next line both optionals are dereferenced.
        ASSERT_EQ(result.has_value(), c.png.has_value());
        if (!result) continue;
        // Without the cast, a signed char holding 0x89 would be negative and never equal it.
        EXPECT_EQ(quint8(result->at(0)) == 0x89, *c.png);
        EXPECT_TRUE(*c.png ? isPng(*result) : isJpeg(*result));
        const auto decoded = decodeImageBytes(*result);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), size);
    }
    // A converted PNG keeps the alpha of the bitmap.
    const auto kept = runTask(convertBmpForSending(bmpOf(withOneHalfTransparentPixel(noisy(size)))));
    ASSERT_TRUE(kept);
    // The three colour values differ, so swapped channels would fail here as well as lost alpha.
    EXPECT_EQ(decodePngBytes(*kept)->pixel(0, 0), qRgba(10, 20, 30, 128));
}

// True takes more than decoding: an opaque picture gives false, even when its PNG has an alpha
// channel.
TEST(IsDecodableImage, FalseForUndecodableElseVaryingAlpha)
{
    const QSize size(16, 16);
    EXPECT_FALSE(runTask(isDecodableImage(QByteArray("garbage"))));
    EXPECT_FALSE(runTask(isDecodableImage(encodedPng(flat(size)))));
    EXPECT_FALSE(runTask(isDecodableImage(encodedPng(flat(size, QImage::Format_ARGB32)))));
    EXPECT_TRUE(runTask(isDecodableImage(encodedPng(withOneHalfTransparentPixel(flat(size))))));
    EXPECT_TRUE(runTask(isDecodableImage(bmpOf(withOneHalfTransparentPixel(flat(size))))));
    // The clipboard also holds TIFF and WebP images.
    for (const char* format : {"TIFF", "WEBP"}) {
        SCOPED_TRACE(format);
        const QByteArray transparent = encodedAs(withOneHalfTransparentPixel(flat(size)), format);
        // Tells a missing image writer, which leaves the bytes empty, from a wrong verdict on a
        // real image.
        ASSERT_FALSE(transparent.isEmpty());
        EXPECT_TRUE(runTask(isDecodableImage(transparent)));
        EXPECT_FALSE(runTask(isDecodableImage(encodedAs(flat(size), format))));
    }
}
