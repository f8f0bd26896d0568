/*
 * Converts between image bytes and QImage and inspects alpha. Decoding is handed to ImageDecoder
 * as a job, and the public decoders differ only in the format they demand; encoding and the alpha
 * scan work directly on pixels in memory. Encoder failures, exceptions included, come back as an
 * empty array.
 */
#include "core/clipboard/image_codec.h"

#include "core/clipboard/image_decoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>

namespace loomtide {

namespace {

// Only the raster formats recognised by their first bytes, and only sizes Qt may allocate; with an
// expected format, bytes of another one do not decode. Decoded by a child of the decode helper.
std::optional<QImage> decode(const QByteArray& bytes, std::optional<PeerImageFormat> expected)
{
    ImageDecodeJob job;
    job.bytes = bytes;
    job.expected = expected;
    ImageDecodeResult decoded = ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
    if (decoded.failed() || decoded.image.isNull()) return std::nullopt;
    return std::move(decoded.image);
}

QByteArray encode(const QImage& image, const char* format, int quality)
{
    try {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(quality);
        // A failed write may leave part of an image in the buffer, so that is dropped.
        if (!writer.write(image)) return {};
        return out;
    } catch (...) {
        return {};
    }
}

// Qt's PNG writer turns quality q into the zlib level (100 - q) * 9 / 91.
constexpr int pngQualityForLevel(int level)
{
    // Integer division gives several qualities the same level, and the lowest wins: level 6 yields
    // 30, since 70 * 9 / 91 is 6 while quality 29 still gives 7.
    for (int q = 0; q <= 100; ++q)
        if ((100 - q) * 9 / 91 == level) return q;
    return -1;
}
// Stops the build if no quality matches; -1 would otherwise reach the writer as its default
// quality.
static_assert(pngQualityForLevel(kPngDeflateLevel) >= 0);

// Pixel is the unit a row is read in, which may be a single channel; alphaOf maps the column to
// the right element.
template <typename Pixel, typename AlphaOf>
bool anyPixelBelow(const QImage& image, Pixel opaque, AlphaOf alphaOf)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (alphaOf(row, x) != opaque) return true;
    }
    return false;
}

} // namespace

bool hasAlphaChannel(const QImage& image)
{
    return image.hasAlphaChannel();
}

bool hasVaryingAlpha(const QImage& image)
{
    if (!hasAlphaChannel(image)) return false;
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return anyPixelBelow<QRgb>(image, 255, [](const QRgb* row, int x) { return QRgb(qAlpha(row[x])); });
    // These formats are laid out byte by byte as R, G, B, A, so alpha is byte 4 * x + 3 whatever
    // the machine's byte order.
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return anyPixelBelow<uchar>(image, 255, [](const uchar* row, int x) { return row[4 * x + 3]; });
    default:
        break;
    }
    // Deeper formats keep 16 bits of alpha, so a nearly opaque pixel is not rounded up to opaque.
    if (image.depth() > 32) {
        const QImage deep = image.convertToFormat(QImage::Format_RGBA64);
        return anyPixelBelow<quint16>(deep, 0xFFFF, [](const quint16* row, int x) { return row[4 * x + 3]; });
    }
    // Recurses once at most, as the converted image lands in the ARGB32 case above.
    return hasVaryingAlpha(image.convertToFormat(QImage::Format_ARGB32));
}

std::optional<QImage> decodePngBytes(const QByteArray& bytes)
{
    return decode(bytes, PeerImageFormat::png);
}
std::optional<QImage> decodeBmpBytes(const QByteArray& bytes)
{
    return decode(bytes, PeerImageFormat::bmp);
}
std::optional<QImage> decodeImageBytes(const QByteArray& bytes)
{
    return decode(bytes, std::nullopt);
}

QByteArray encodeJpeg(const QImage& image)
{
    return encode(image, "jpeg", kJpegQuality);
}

QByteArray encodePng(const QImage& image)
{
    return encode(image, "png", pngQualityForLevel(kPngDeflateLevel));
}

QByteArray straightRgbaBytes(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = qsizetype(4) * rgba.width();
    // Left uninitialized because the loop fills every byte: a 3 x 2 image takes 24 bytes, its
    // second row starting at 12.
    QByteArray out(rowBytes * rgba.height(), Qt::Uninitialized);
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes, out.data() + y * rowBytes);
    return out;
}

} // namespace loomtide
