/*
 * Fills a box with its slice of a gradient laid out over a larger page. The free function does the
 * drawing, and the item calls it with its own size and its stored properties. Each setter drops an
 * equal value, otherwise stores it, schedules a repaint and signals last, so a handler already
 * reads the new value.
 */
#include "ui/theme/gradient_header_painter.h"

#include <QPainter>

namespace loomtide {

void paintGradientHeader(QPainter& painter, const QSizeF& boxSize, const PageGradient& gradient, QSizeF pageSize,
                         const QPointF& offset, const QColor& background)
{
    if (pageSize.isEmpty()) pageSize = boxSize;
    const QRectF box(QPointF(0, 0), boxSize);
    // The page in the box's coordinates, so that its gradient lines up with the page's own.
    const QRectF page(-offset, pageSize);
    if (background.alpha() > 0) painter.fillRect(box, background);
    // With offset (0, 100) the page begins at y = -100, so the box starts 100 into the page's
    // gradient.
    painter.fillRect(box, QBrush(gradient.over(page)));
}

GradientHeaderPainter::GradientHeaderPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    // paint() reads the item's size, so a resize changes the picture as a setter does.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GradientHeaderPainter::paint(QPainter* painter)
{
    paintGradientHeader(*painter, size(), m_gradient, m_pageSize, m_offset, m_background);
}

void GradientHeaderPainter::setGradient(const PageGradient& gradient)
{
    if (gradient == m_gradient) return;
    m_gradient = gradient;
    update();
    emit gradientChanged();
}

void GradientHeaderPainter::setPageSize(const QSizeF& size)
{
    if (size == m_pageSize) return;
    m_pageSize = size;
    update();
    emit pageSizeChanged();
}

void GradientHeaderPainter::setOffset(const QPointF& offset)
{
    if (offset == m_offset) return;
    m_offset = offset;
    update();
    emit offsetChanged();
}

void GradientHeaderPainter::setBackgroundColor(const QColor& color)
{
    if (color == m_background) return;
    m_background = color;
    update();
    emit backgroundColorChanged();
}

} // namespace loomtide
