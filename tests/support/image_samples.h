#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>
#include <algorithm>

// Image files a hostile peer could send, and well-formed ones of each accepted format, made in
// memory by the tests themselves.
namespace loomtide::test {

// The bytes of a picture saved by Qt in that format ("png", "jpeg", "bmp", "tiff", "webp").
inline QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

inline QImage filledImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A GIF of one red pixel (Qt writes no GIF).
inline QByteArray onePixelGif()
{
    static const unsigned char bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                          0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                          0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray typed = QByteArray(type) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += typed;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(pngCrc(typed), crc.data());
    return out + crc;
}

// A well-formed PNG header claiming any size, followed by a few compressed bytes of pixels (far fewer
// than the header promises) and the end chunk: tiny on disk, however large it says it is.
// Colour type 6 is RGBA; bit depth 16 makes Qt decode to 64 bits a pixel.
inline QByteArray pngClaiming(QSize size, int bitDepth = 8, int colourType = 6)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colourType);
    // qCompress puts the length in front of the zlib stream.
    const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", pixels) +
           pngChunk("IEND", QByteArray());
}

// An SVG whose one picture, covering it whole, is the image file at href.
inline QByteArray svgShowing(const QString& href)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
                          "<image x=\"0\" y=\"0\" width=\"16\" height=\"16\" xlink:href=\"%1\"/></svg>\n")
        .arg(href.toHtmlEscaped())
        .toUtf8();
}

// A GIF whose screen is small but whose one frame claims the given size, filled with colour 0 by LZW
// data that repeats the longest string its code table holds: each 12-bit code stands for some 4,000
// pixels, and Qt's reader steps every pixel of the frame, off the screen too.
inline QByteArray lzwRepeatingGif(QSize frame, QSize screen = QSize(64, 64))
{
    QByteArray out("GIF89a");
    const auto le16 = [&out](int value) {
        out.append(char(value & 0xFF));
        out.append(char((value >> 8) & 0xFF));
    };
    le16(screen.width());
    le16(screen.height());
    out.append(char(0x80)); // a global colour table of two entries
    out.append(char(0));
    out.append(char(0));
    out.append(QByteArray("\x00\x00\x00\xff\xff\xff", 6));
    out.append(char(0x2C));
    le16(0);
    le16(0);
    le16(frame.width());
    le16(frame.height());
    out.append(char(0));
    constexpr int kMinCodeSize = 2;
    constexpr int kClear = 4;
    constexpr int kEnd = 5;
    out.append(char(kMinCodeSize));

    QByteArray codes;
    quint32 bits = 0;
    int bitCount = 0;
    const auto put = [&](int code, int size) {
        bits |= quint32(code) << bitCount;
        bitCount += size;
        while (bitCount >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    // The width the decoder reads the next code with: enough bits for the code before the next free one.
    const auto width = [](int next) {
        int size = 0;
        for (int value = next - 1; value > 0; value >>= 1)
            ++size;
        return std::clamp(size, kMinCodeSize + 1, 12);
    };
    // Code 0 is one pixel; code 6 + k the run of k + 2 pixels, once the table holds it.
    const auto codeOf = [](qint64 length) { return length == 1 ? 0 : int(6 + length - 2); };
    int next = 6;
    put(kClear, width(next));
    qint64 left = qint64(frame.width()) * frame.height();
    qint64 longest = 1;
    while (left > 0) {
        const qint64 length = std::min(longest, left);
        put(codeOf(length), width(next));
        left -= length;
        if (next < 4096) {
            ++next;
            ++longest;
        }
    }
    put(kEnd, width(next));
    if (bitCount > 0) codes.append(char(bits & 0xFF));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace loomtide::test
