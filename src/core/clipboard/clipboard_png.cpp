#include "core/clipboard/clipboard_png.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>
#include <zlib.h>

namespace loomtide {

namespace {

// Pixels a band holds at least: below this, starting a thread costs about what it saves (a 1920 x
// 1080 picture is deflated in three bands, a 4000 x 3000 one in eight).
constexpr qint64 kMinPixelsPerBand = qint64(1) << 19;
constexpr unsigned kMostThreads = 8;
// PNG's "Up" filter: each byte less the one above it.
constexpr char kUpFilter = 2;

void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const char* data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out.append(data, size);
    const auto* typed = reinterpret_cast<const Bytef*>(out.constData() + typeAt);
    appendBigEndian(out, quint32(::crc32_z(::crc32(0, nullptr, 0), typed, size_t(size) + 4)));
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendChunk(out, type, data.constData(), data.size());
}

// One band of rows filtered and deflated as part of one stream: every band but the last ends with a
// sync flush (on a byte boundary, no final block), so the bands' outputs join into one deflate stream.
struct Band {
    int first = 0;
    int end = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 1;
    qsizetype filteredBytes = 0;
    bool failed = false;
};

// A row of the picture as PNG's bytes: RGB or RGBA, 8 bits each.
void pngRow(const QImage& image, int y, bool alpha, uchar* out)
{
    const int width = image.width();
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_RGBA8888:
        std::memcpy(out, image.constScanLine(y), size_t(width) * (alpha ? 4 : 3));
        return;
    default:
        break;
    }
    // Format_RGB32 and Format_ARGB32.
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (alpha) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            out[0] = uchar(qRed(pixel));
            out[1] = uchar(qGreen(pixel));
            out[2] = uchar(qBlue(pixel));
            out[3] = uchar(qAlpha(pixel));
            out += 4;
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            out[0] = uchar(qRed(pixel));
            out[1] = uchar(qGreen(pixel));
            out[2] = uchar(qBlue(pixel));
            out += 3;
        }
    }
}

// Feeds the bytes to the stream, growing the output as it fills.
bool feed(z_stream& stream, QByteArray& out, const uchar* data, size_t size, int flush)
{
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    for (;;) {
        if (stream.avail_out == 0) {
            const qsizetype used = qsizetype(stream.total_out);
            out.resize(out.size() + std::max<qsizetype>(out.size() / 2, 1 << 16));
            stream.next_out = reinterpret_cast<Bytef*>(out.data()) + used;
            stream.avail_out = uInt(out.size() - used);
        }
        const int status = ::deflate(&stream, flush);
        if (status == Z_STREAM_END) return true;
        if (status != Z_OK && status != Z_BUF_ERROR) return false;
        if (flush == Z_FINISH) continue;
        if (stream.avail_in == 0 && stream.avail_out != 0) return true;
    }
}

void deflateBand(const QImage& image, bool alpha, Band& band)
{
    z_stream stream{};
    if (::deflateInit2(&stream, kClipboardPngDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    try {
        const qsizetype rowBytes = qsizetype(image.width()) * (alpha ? 4 : 3);
        std::vector<uchar> above(static_cast<size_t>(rowBytes), 0);
        std::vector<uchar> row(static_cast<size_t>(rowBytes));
        std::vector<uchar> filtered(static_cast<size_t>(rowBytes) + 1);
        filtered[0] = kUpFilter;
        if (band.first > 0) pngRow(image, band.first - 1, alpha, above.data());
        band.filteredBytes = qsizetype(band.end - band.first) * (rowBytes + 1);
        // Photos deflate to about half; what does not grows the buffer as it goes.
        band.deflated.resize(band.filteredBytes / 2 + (qsizetype(1) << 16));
        stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
        stream.avail_out = uInt(band.deflated.size());
        for (int y = band.first; y < band.end && !band.failed; ++y) {
            pngRow(image, y, alpha, row.data());
            for (qsizetype i = 0; i < rowBytes; ++i)
                filtered[size_t(i) + 1] = uchar(row[size_t(i)] - above[size_t(i)]);
            row.swap(above);
            band.adler = ::adler32_z(band.adler, filtered.data(), filtered.size());
            const int flush = y + 1 < band.end ? Z_NO_FLUSH : (band.last ? Z_FINISH : Z_SYNC_FLUSH);
            band.failed = !feed(stream, band.deflated, filtered.data(), filtered.size(), flush);
        }
        band.deflated.resize(qsizetype(stream.total_out));
    } catch (...) {
        band.failed = true;
    }
    ::deflateEnd(&stream);
}

// Qt's writer turns quality q into the zlib level (100 - q) * 9 / 91.
constexpr int qtQualityOfLevel(int level)
{
    for (int q = 100; q >= 0; --q)
        if ((100 - q) * 9 / 91 == level) return q;
    return -1;
}
static_assert(qtQualityOfLevel(kClipboardPngDeflateLevel) >= 0);

QByteArray encodeWithQt(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(qtQualityOfLevel(kClipboardPngDeflateLevel));
    if (!writer.write(image)) return {};
    return out;
}

// A profile's name as PNG allows it: 1 to 79 printable Latin-1 characters.
QByteArray profileName(const QColorSpace& space)
{
    QByteArray name;
    for (const QChar c : space.description()) {
        if (name.size() == 79) break;
        const ushort code = c.unicode();
        if ((code >= 32 && code <= 126) || (code >= 161 && code <= 255)) name.append(char(code));
    }
    name = name.simplified();
    return name.isEmpty() ? QByteArrayLiteral("ICC profile") : name;
}

QByteArray compressed(const QByteArray& bytes)
{
    uLongf size = ::compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (::compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
                    uLong(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

} // namespace

QByteArray encodeClipboardPng(const QImage& source)
{
    if (source.isNull()) return {};
    QImage image = source;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
    case QImage::Format_RGBA8888:
        break;
    // Unpremultiplied as Qt's writer does it.
    case QImage::Format_ARGB32_Premultiplied:
        image = image.convertToFormat(QImage::Format_ARGB32);
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        image = image.convertToFormat(QImage::Format_RGBA8888);
        break;
    default:
        // Palettes, grey, more than 8 bits a channel: as Qt writes them, at the same level.
        return encodeWithQt(image);
    }
    if (image.isNull()) return {};
    const bool alpha = image.hasAlphaChannel();
    const int width = image.width();
    const int height = image.height();

    const unsigned threads =
        std::clamp<unsigned>(std::min(std::thread::hardware_concurrency(), kMostThreads), 1, kMostThreads);
    const int bandCount =
        int(std::clamp<qint64>(qint64(width) * height / kMinPixelsPerBand, 1, std::min<qint64>(threads, height)));
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].first = int(qint64(height) * i / bandCount);
        bands[size_t(i)].end = int(qint64(height) * (i + 1) / bandCount);
    }
    bands.back().last = true;
    // A thread that cannot start leaves its band to this one. Nothing below throws while a thread runs.
    std::vector<std::thread> workers;
    std::vector<Band*> here;
    workers.reserve(bands.size());
    here.reserve(bands.size());
    for (size_t i = 1; i < bands.size(); ++i) {
        try {
            workers.emplace_back(deflateBand, std::cref(image), alpha, std::ref(bands[i]));
        } catch (const std::exception&) {
            here.push_back(&bands[i]);
        }
    }
    deflateBand(image, alpha, bands[0]);
    for (Band* band : here)
        deflateBand(image, alpha, *band);
    for (std::thread& worker : workers)
        worker.join();

    uLong adler = 1;
    qsizetype deflatedBytes = 0;
    for (const Band& band : bands) {
        if (band.failed) return {};
        adler = ::adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
        deflatedBytes += band.deflated.size();
    }

    QByteArray out;
    out.reserve(deflatedBytes + 1024 + bands.size() * 12);
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8));             // bits a channel
    header.append(char(alpha ? 6 : 2)); // RGBA or RGB
    header.append("\0\0\0", 3);         // deflate, adaptive filters, not interlaced
    appendChunk(out, "IHDR", header);
    if (image.colorSpace().isValid()) {
        const QByteArray profile = compressed(image.colorSpace().iccProfile());
        if (!profile.isEmpty()) appendChunk(out, "iCCP", profileName(image.colorSpace()) + '\0' + '\0' + profile);
    }
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        appendBigEndian(resolution, quint32(std::max(0, image.dotsPerMeterX())));
        appendBigEndian(resolution, quint32(std::max(0, image.dotsPerMeterY())));
        resolution.append(char(1)); // per metre
        appendChunk(out, "pHYs", resolution);
    }
    // The zlib header (deflate, 32 KiB window, fastest) opens the first band's IDAT, the checksum of
    // every filtered byte closes the last one's.
    for (size_t i = 0; i < bands.size(); ++i) {
        const bool first = i == 0;
        const bool last = i + 1 == bands.size();
        const QByteArray& deflated = bands[i].deflated;
        appendBigEndian(out, quint32(deflated.size() + (first ? 2 : 0) + (last ? 4 : 0)));
        const qsizetype typeAt = out.size();
        out.append("IDAT", 4);
        if (first) out.append("\x78\x01", 2);
        out.append(deflated);
        bands[i].deflated = QByteArray();
        if (last) appendBigEndian(out, quint32(adler));
        const auto* typed = reinterpret_cast<const Bytef*>(out.constData() + typeAt);
        appendBigEndian(out, quint32(::crc32_z(::crc32(0, nullptr, 0), typed, size_t(out.size() - typeAt))));
    }
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace loomtide
