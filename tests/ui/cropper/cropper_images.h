#pragma once

#include "core/util/ui_services.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRect>

namespace loomtide::test {

// A small image whose every pixel differs; the pixel at (1, 1) is half transparent unless opaque.
inline QImage knownPixels(int width = 6, int height = 4, bool opaque = false)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((20 + x * 40) % 256, (30 + y * 50) % 256, (200 + x * 10 + y * 20) % 256));
    if (!opaque) image.setPixelColor(1, 1, QColor(250, 128, 4, 128));
    return image;
}

inline QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a crop of rect from image, mirrored as asked, must hold: straight RGBA, rows top to bottom.
inline QByteArray expectedRgba(const QImage& image, const QRect& rect, bool mirrorH = false, bool mirrorV = false)
{
    QByteArray out;
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            const int sx = mirrorH ? rect.x() + rect.width() - 1 - x : rect.x() + x;
            const int sy = mirrorV ? rect.y() + rect.height() - 1 - y : rect.y() + y;
            const QColor c = image.pixelColor(sx, sy);
            out.append(char(c.red())).append(char(c.green())).append(char(c.blue())).append(char(c.alpha()));
        }
    }
    return out;
}

} // namespace loomtide::test
