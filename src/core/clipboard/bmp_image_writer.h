#pragma once

#include <QByteArray>

namespace loomtide {

// Builds one 32-bit top-down BMP in memory: a version 4 information header with bit-field masks for
// red, green, blue and alpha, then the pixels as R, G, B, A bytes, rows top to bottom.
class BmpImageWriter {
public:
    // Offset of the pixels: 14 bytes of file header and 108 of information header.
    static constexpr qsizetype kHeaderSize = 122;

    // Starts a file of pixelBytes bytes of pixels (4 × width × height) with every pixel zero.
    void writeHeader(qsizetype pixelBytes, int width, int height);
    // Copies the first pixelBytes bytes of straight RGBA to the pixels; fewer bytes is an error.
    void writePixels(const QByteArray& rgba);
    // Sets every pixel's alpha to 255.
    void forceOpaque();

    const QByteArray& bytes() const { return m_buffer; }

private:
    qsizetype m_pixelBytes = 0;
    QByteArray m_buffer;
};

} // namespace loomtide
