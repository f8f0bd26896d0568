/*
 * Derives a page's gradient colours from the theme and places its line over a rectangle; over()
 * joins the two into a Qt gradient.
 */
#include "ui/theme/page_gradient.h"

#include "ui/theme/theme_colors.h"

#include <cmath>

namespace loomtide {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's own alpha; it does not scale it.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The point at (0, dy) from the centre, turned by angle (clockwise on screen for positive angles).
QPointF turned(const QRectF& rect, double dy, double angle)
{
    const QPointF c = rect.center();
    // For height 1000 left-to-right, the start has dy = -500 and angle -15°, which puts it about
    // 129 left of the centre and 483 above it. The line is as long as the rectangle is high,
    // whatever its width.
    return {c.x() - dy * std::sin(angle), c.y() + dy * std::cos(angle)};
}

} // namespace

PageGradient PageGradient::of(const ThemeColors& colors, bool dark, bool rightToLeft)
{
    PageGradient g;
    g.top = withAlpha(colors.primary, 0.1);
    g.middle = withAlpha(colors.surface, dark ? 0.06 : 0.04);
    g.bottom = withAlpha(colors.secondary, dark ? 0.03 : 0.02);
    g.rightToLeft = rightToLeft;
    return g;
}

QPointF PageGradient::start(const QRectF& rect) const
{
    return turned(rect, -rect.height() / 2.0, angle());
}

QPointF PageGradient::end(const QRectF& rect) const
{
    return turned(rect, rect.height() / 2.0, angle());
}

QLinearGradient PageGradient::over(const QRectF& rect) const
{
    QLinearGradient gradient(start(rect), end(rect));
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(kMiddleStop, middle);
    gradient.setColorAt(1.0, bottom);
    return gradient;
}

} // namespace loomtide
