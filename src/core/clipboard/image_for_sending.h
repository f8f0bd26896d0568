#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

namespace loomtide {

// Below this many pixels per encoded byte an opaque image is better sent as JPEG.
constexpr double kJpegBelowPixelsPerByte = 3.141592;

// Each of these decodes and encodes in a child of the decode helper (image_decoder.h), waited for off
// the event loop, and shares nothing but its bytes.

// A PNG without transparency that compresses poorly becomes a JPEG; none means: send the PNG as it is
// (also when the bytes do not decode).
QCoro::Task<std::optional<QByteArray>> normalizeImageForSending(QByteArray png);

// A bitmap becomes a PNG, or a JPEG when it is opaque and compresses poorly; none when the bytes do not
// decode as a bitmap. A PNG begins with 0x89, anything else is JPEG.
QCoro::Task<std::optional<QByteArray>> convertBmpForSending(QByteArray bmp);

// False when the bytes do not decode in any supported format; otherwise whether some pixel is not
// fully opaque.
QCoro::Task<bool> isDecodableImage(QByteArray bytes);

} // namespace loomtide
