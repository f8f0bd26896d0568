#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace loomtide {

// JPEG quality of every re-encoded clipboard image.
constexpr int kJpegQuality = 90;
// zlib level of every PNG we write.
constexpr int kPngDeflateLevel = 6;

// The image has an alpha channel (grey with alpha, or RGBA).
bool hasAlphaChannel(const QImage& image);
// Some pixel is not fully opaque; stops at the first such pixel. False without an alpha channel.
bool hasVaryingAlpha(const QImage& image);

// Decoding as exactly that format; none when the bytes do not decode or are too large to decode.
std::optional<QImage> decodePngBytes(const QByteArray& bytes);
std::optional<QImage> decodeBmpBytes(const QByteArray& bytes);
// Decoding as whichever accepted raster format the first bytes show (peer_image.h).
std::optional<QImage> decodeImageBytes(const QByteArray& bytes);

// Empty when the encoder fails.
QByteArray encodeJpeg(const QImage& image);
// Empty when the encoder fails. The filter of each row is libpng's adaptive choice.
QByteArray encodePng(const QImage& image);

// The pixels as straight (not premultiplied) RGBA, 8 bits per channel, rows top to bottom without
// padding: the form the image cropper hands back. Undoing premultiplied alpha here keeps the colour of
// semi-transparent pixels.
QByteArray straightRgbaBytes(const QImage& image);

} // namespace loomtide
