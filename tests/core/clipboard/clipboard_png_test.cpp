#include "core/clipboard/clipboard_png.h"
#include "core/clipboard/image_decoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <span>

using namespace loomtide;

namespace {

// Noise in every channel, alpha included, so that no pixel format can round it away unseen.
QImage channelNoise(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random.generate();
    }
    return image;
}

QByteArray savedByQtsWriter(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QImage decodedPng(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

} // namespace

// The clipboard's PNG holds the very pixels, colour profile and resolution that Qt's writer (which
// made it before) kept, in every pixel format a decode gives and whether it is encoded in one band or
// in several at once.
TEST(ClipboardPng, DecodesToThePixelsQtsWriterKeeps)
{
    const QImage::Format formats[] = {
        QImage::Format_RGB32,       QImage::Format_ARGB32,   QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888,      QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied,
        QImage::Format_RGBX8888,    QImage::Format_Indexed8, QImage::Format_Grayscale8,
        QImage::Format_Grayscale16, QImage::Format_RGBA64,   QImage::Format_Mono};
    // The large ones go in two bands (every pixel format the fast path takes) and in six (colour with
    // alpha and without).
    const std::pair<QSize, int> sizes[] = {
        {QSize(1, 1), 12}, {QSize(37, 5), 12}, {QSize(1201, 1000), 6}, {QSize(2900, 1100), 2}};
    for (const auto& [size, formatCount] : sizes) {
        const QImage source = channelNoise(size);
        for (const QImage::Format format : std::span(formats, size_t(formatCount))) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " format " << int(format));
            QImage picture = source.convertToFormat(format);
            picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
            picture.setDotsPerMeterX(3780);
            picture.setDotsPerMeterY(2000);
            const QImage before = decodedPng(savedByQtsWriter(picture));
            ASSERT_FALSE(before.isNull());
            const QByteArray png = encodeClipboardPng(picture);
            const QImage after = decodedPng(png);
            ASSERT_FALSE(after.isNull());
            EXPECT_EQ(after.convertToFormat(QImage::Format_RGBA64), before.convertToFormat(QImage::Format_RGBA64));
            EXPECT_EQ(after.hasAlphaChannel(), before.hasAlphaChannel());
            EXPECT_EQ(after.colorSpace(), before.colorSpace());
            EXPECT_EQ(after.dotsPerMeterX(), 3780);
            EXPECT_EQ(after.dotsPerMeterY(), 2000);
        }
    }
}

// Through the decode helper, as the app puts a received picture on the clipboard: a picture large
// enough to be deflated in bands on the child's threads comes back pixel for pixel.
TEST(ClipboardPng, ALargePictureReachesTheClipboardPixelEqual)
{
    const QImage withAlpha = channelNoise(QSize(1600, 1000));
    const QImage opaque = withAlpha.convertToFormat(QImage::Format_RGB32);
    for (const QImage& picture : {withAlpha, opaque}) {
        const QByteArray file = savedByQtsWriter(picture);
        ImageDecodeJob job;
        job.op = ImageDecodeOp::clipboardPng;
        job.bytes = file;
        const ImageDecodeResult result = ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
        ASSERT_EQ(result.kind, ImageDecodeAnswerKind::bytes) << result.error.toStdString();
        const QImage back = decodedPng(result.bytes);
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), decodedPng(file).convertToFormat(QImage::Format_ARGB32));
    }
}
