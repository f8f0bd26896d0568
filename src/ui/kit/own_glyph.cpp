/*
 * Draws one glyph, chosen by code point and colour, as a square centred in the item. A setter
 * given a new value signals the change and schedules a repaint, and paint() renders the image
 * afresh each time.
 */
#include "ui/kit/own_glyph.h"

#include "ui/kit/app_icons.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace loomtide {

OwnGlyph::OwnGlyph(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void OwnGlyph::setCodePoint(int codePoint)
{
    if (codePoint == m_codePoint) return;
    m_codePoint = codePoint;
    emit codePointChanged();
    update();
}

void OwnGlyph::setColor(const QColor& color)
{
    if (color == m_color) return;
    m_color = color;
    emit colorChanged();
    update();
}

void OwnGlyph::paint(QPainter* painter)
{
    const qreal side = std::min(width(), height());
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rendered in device pixels, rounded up: a side of 15 at a ratio of 1.5 is 22.5, so 23.
    const int pixels = int(std::ceil(side * ratio));
    const QImage image = renderOwnGlyph(m_codePoint, pixels, m_color);
    if (image.isNull()) return;
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

} // namespace loomtide
