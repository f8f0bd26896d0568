#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// A window narrower than this is compact (one column, bottom navigation); this wide or wider is wide.
inline constexpr double kCompactWidthBelow = 700.0;
// The centred content column of a page is at most this wide.
inline constexpr double kContentMaxWidth = 500.0;

bool isCompactWidth(double windowWidth);

// Space around a rectangle, one value per side, in logical pixels.
struct EdgeInsets {
    Q_GADGET
    QML_VALUE_TYPE(edgeInsets)
    Q_PROPERTY(double left MEMBER left)
    Q_PROPERTY(double top MEMBER top)
    Q_PROPERTY(double right MEMBER right)
    Q_PROPERTY(double bottom MEMBER bottom)
public:
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool operator==(const EdgeInsets&) const = default;
};

// The horizontal geometry of a centred content column: its width and the space left (leading) and
// right (trailing) of it, each including the extra insets the caller asked for.
struct LayoutInsets {
    Q_GADGET
    QML_VALUE_TYPE(layoutInsets)
    Q_PROPERTY(double contentWidth MEMBER contentWidth)
    Q_PROPERTY(double leading MEMBER leading)
    Q_PROPERTY(double trailing MEMBER trailing)
public:
    double contentWidth = kContentMaxWidth;
    double leading = 0.0;
    double trailing = 0.0;

    bool operator==(const LayoutInsets&) const = default;

    // A width that is infinite or not a number stands for "unbounded": the column keeps its full
    // width and only the extra insets lie beside it.
    static LayoutInsets fromWidth(double width, const EdgeInsets& extra = {});
    // The width the column lives in is the parent's maximum width, or the window's when the parent
    // is unbounded; the extra insets are the window's view padding, or only its trailing side.
    static LayoutInsets of(double maxWidth, double windowWidth, const EdgeInsets& viewPadding, bool trailingOnly,
                           bool rightToLeft);
};

// Only the trailing side of the view padding: its right side left-to-right, its left side right-to-left.
EdgeInsets trailingViewPadding(const EdgeInsets& viewPadding, bool rightToLeft);

// Edge insets for a content column: each side at least minSide, plus horizontalExtra.
EdgeInsets contentPadding(const LayoutInsets& insets, double horizontalExtra, double minSide = 0.0, double top = 0.0,
                          double bottom = 0.0);

} // namespace loomtide
