#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

struct ThemeColors;

// The faint diagonal gradient behind every page: primary at the top, surface a third of the way down,
// secondary at the bottom, each nearly transparent. It runs from the top centre to the bottom centre of
// the rectangle it is laid over, turned 15° about the rectangle's centre so that the primary tint sits
// in the leading top corner, and keeps its end colours beyond its ends.
struct PageGradient {
    Q_GADGET
    QML_VALUE_TYPE(pageGradient)
    Q_PROPERTY(QColor top MEMBER top)
    Q_PROPERTY(QColor middle MEMBER middle)
    Q_PROPERTY(QColor bottom MEMBER bottom)
    Q_PROPERTY(bool rightToLeft MEMBER rightToLeft)
public:
    static constexpr double kMiddleStop = 0.32;
    // 15° in radians; counter-clockwise on screen left-to-right, clockwise right-to-left.
    static constexpr double kTurn = 0.2617993877991494;

    QColor top;
    QColor middle;
    QColor bottom;
    bool rightToLeft = false;

    bool operator==(const PageGradient&) const = default;

    static PageGradient of(const ThemeColors& colors, bool dark, bool rightToLeft);

    // The angle the gradient is turned by; positive turns clockwise on screen (y grows downwards).
    double angle() const { return rightToLeft ? kTurn : -kTurn; }
    QPointF start(const QRectF& rect) const;
    QPointF end(const QRectF& rect) const;
    // The gradient laid out over rect, in rect's coordinates.
    QLinearGradient over(const QRectF& rect) const;
};

} // namespace loomtide
