/*
 * Builds a bitmap file in one buffer that holds the headers and the pixels. writeHeader must run
 * first: it sizes the zeroed buffer and records the pixel byte count that writePixels and
 * forceOpaque use as their bound. forceOpaque comes after writePixels, since copying the pixels
 * overwrites their alpha bytes.
 */
#include "core/clipboard/bmp_image_writer.h"

#include "core/util/error.h"

#include <QtEndian>
#include <algorithm>
#include <limits>

namespace loomtide {

namespace {

constexpr quint32 kInfoHeaderSize = 108;
constexpr quint16 kBitsPerPixel = 32;
constexpr quint32 kBitFields = 3;

void put32(QByteArray& buffer, qsizetype offset, quint32 value)
{
    qToLittleEndian(value, buffer.data() + offset);
}

void put16(QByteArray& buffer, qsizetype offset, quint16 value)
{
    qToLittleEndian(value, buffer.data() + offset);
}

} // namespace

void BmpImageWriter::writeHeader(qsizetype pixelBytes, int width, int height)
{
    // The file size field has 32 bits.
    if (pixelBytes < 0 || width < 0 || height < 0 ||
        pixelBytes > qsizetype(std::numeric_limits<quint32>::max()) - kHeaderSize)
        throw Error(QStringLiteral("Image is too large for a bitmap: %1 × %2").arg(width).arg(height));
    m_pixelBytes = pixelBytes;
    // Header fields not set below stay zero from this fill.
    m_buffer = QByteArray(pixelBytes + kHeaderSize, '\0');
    m_buffer[0] = 'B';
    m_buffer[1] = 'M';
    put32(m_buffer, 2, quint32(pixelBytes + kHeaderSize));
    put32(m_buffer, 10, quint32(kHeaderSize));
    put32(m_buffer, 14, kInfoHeaderSize);
    put32(m_buffer, 18, quint32(qint32(width)));
    // A negative height stores the top row first.
    put32(m_buffer, 22, quint32(-qint32(height)));
    put16(m_buffer, 26, 1);
    put16(m_buffer, 28, kBitsPerPixel);
    put32(m_buffer, 30, kBitFields);
    put32(m_buffer, 34, quint32(pixelBytes));
    // Stored little-endian, the red mask selects the first byte of a pixel and the alpha mask the
    // fourth, so RGBA bytes can be copied without reordering.
    put32(m_buffer, 54, 0x000000FFu);
    put32(m_buffer, 58, 0x0000FF00u);
    put32(m_buffer, 62, 0x00FF0000u);
    put32(m_buffer, 66, 0xFF000000u);
}

void BmpImageWriter::writePixels(const QByteArray& rgba)
{
    // Even an image without pixels has a 122-byte header, so an empty buffer means writeHeader has
    // not run.
    if (m_buffer.isEmpty()) throw Error(QStringLiteral("The bitmap header has not been written"));
    if (rgba.size() < m_pixelBytes)
        throw Error(
            QStringLiteral("Not enough pixel data for the bitmap: %1 of %2 bytes").arg(rgba.size()).arg(m_pixelBytes));
    std::copy_n(rgba.constData(), m_pixelBytes, m_buffer.data() + kHeaderSize);
}

void BmpImageWriter::forceOpaque()
{
    char* data = m_buffer.data();
    // Alpha is the fourth byte of a pixel: offsets 125, 129, 133 and so on.
    for (qsizetype offset = kHeaderSize + 3; offset < m_pixelBytes + kHeaderSize; offset += 4)
        data[offset] = char(0xFF);
}

} // namespace loomtide
