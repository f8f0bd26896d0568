/*
 * Works out how a centred column of limited width sits in the space it is given, and the padding
 * that puts it there. of() chooses the width and the extra insets, fromWidth() does the
 * arithmetic, and contentPadding() turns the result into edge insets.
 */
#include "ui/theme/layout_insets.h"

#include <algorithm>
#include <cmath>

namespace loomtide {

bool isCompactWidth(double windowWidth)
{
    return windowWidth < kCompactWidthBelow;
}

LayoutInsets LayoutInsets::fromWidth(double width, const EdgeInsets& extra)
{
    // Width 800 with 20 extra on the left leaves 780: the column takes 500, the margin is 140,
    // leading is 160 and trailing 140. Extras wider than the width leave 0, not a negative width.
    const double available = std::isfinite(width) ? std::max(0.0, width - extra.left - extra.right) : kContentMaxWidth;
    LayoutInsets insets;
    insets.contentWidth = std::min(available, kContentMaxWidth);
    const double margin = std::max(0.0, (available - insets.contentWidth) / 2.0);
    insets.leading = extra.left + margin;
    insets.trailing = extra.right + margin;
    return insets;
}

LayoutInsets LayoutInsets::of(double maxWidth, double windowWidth, const EdgeInsets& viewPadding, bool trailingOnly,
                              bool rightToLeft)
{
    const double width = std::isfinite(maxWidth) ? maxWidth : windowWidth;
    const EdgeInsets extra = trailingOnly ? trailingViewPadding(viewPadding, rightToLeft) : viewPadding;
    return fromWidth(width, extra);
}

EdgeInsets trailingViewPadding(const EdgeInsets& viewPadding, bool rightToLeft)
{
    EdgeInsets trailing;
    if (rightToLeft)
        trailing.left = viewPadding.left;
    else
        trailing.right = viewPadding.right;
    return trailing;
}

EdgeInsets contentPadding(const LayoutInsets& insets, double horizontalExtra, double minSide, double top, double bottom)
{
    EdgeInsets padding;
    // The minimum applies before the extra is added: leading 10, minSide 16 and extra 4 give 20.
    padding.left = std::max(insets.leading, minSide) + horizontalExtra;
    padding.right = std::max(insets.trailing, minSide) + horizontalExtra;
    padding.top = top;
    padding.bottom = bottom;
    return padding;
}

} // namespace loomtide
