#pragma once

#include "ui/theme/page_gradient.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace loomtide {

// Paints a box of the given size: first the background colour, then the page gradient laid out over
// the whole page, the box sitting at offset within that page. A header drawn this way continues the
// page's own background without a seam. An empty page size means the box is the page.
void paintGradientHeader(QPainter& painter, const QSizeF& boxSize, const PageGradient& gradient, QSizeF pageSize,
                         const QPointF& offset, const QColor& background);

// The painter of GradientHeader; PageBackground uses it too, as a header that is its whole page. It
// repaints only when what it paints changes.
class GradientHeaderPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(loomtide::PageGradient gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
    Q_PROPERTY(QSizeF pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged)
    Q_PROPERTY(QPointF offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
public:
    explicit GradientHeaderPainter(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    PageGradient gradient() const { return m_gradient; }
    void setGradient(const PageGradient& gradient);
    QSizeF pageSize() const { return m_pageSize; }
    void setPageSize(const QSizeF& size);
    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF& offset);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color);

signals:
    void gradientChanged();
    void pageSizeChanged();
    void offsetChanged();
    void backgroundColorChanged();

private:
    PageGradient m_gradient;
    QSizeF m_pageSize;
    QPointF m_offset;
    QColor m_background = Qt::transparent;
};

} // namespace loomtide
