#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// One of the application's own glyphs (U+E900, U+E904), drawn from its SVG in one colour. AppIcon
// uses it; pages use AppIcon.
class OwnGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int codePoint READ codePoint WRITE setCodePoint NOTIFY codePointChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit OwnGlyph(QQuickItem* parent = nullptr);

    int codePoint() const { return m_codePoint; }
    void setCodePoint(int codePoint);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void codePointChanged();
    void colorChanged();

private:
    int m_codePoint = 0;
    QColor m_color = Qt::black;
};

} // namespace loomtide
