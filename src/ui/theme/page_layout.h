/*
 * Gives QML one singleton through which to reach the layout constants and the free layout
 * functions. Each call passes its arguments straight on and returns a value type, so nothing is
 * remembered between calls and QML has to call again when an input changes.
 */
#pragma once

#include "ui/theme/layout_insets.h"
#include "ui/theme/line_limited_text.h"

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// The layout helpers as the window's QML calls them ("PageLayout"): compact or wide by the window's
// width, the centred content column and the line-limited text. Stateless.
class PageLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double contentMaxWidth READ contentMaxWidth CONSTANT)
    Q_PROPERTY(double bodyMaxWidth READ bodyMaxWidth CONSTANT)
    Q_PROPERTY(double bodyPadding READ bodyPadding CONSTANT)
public:
    // A scrollable page body is a little wider than the content column it usually holds.
    static constexpr double kBodyMaxWidth = 540.0;
    static constexpr double kBodyPadding = 16.0;

    using QObject::QObject;

    // A property's READ needs a member function, so the constants are wrapped in getters.
    double contentMaxWidth() const { return kContentMaxWidth; }
    double bodyMaxWidth() const { return kBodyMaxWidth; }
    double bodyPadding() const { return kBodyPadding; }

    Q_INVOKABLE bool isCompact(double windowWidth) const { return isCompactWidth(windowWidth); }
    // The order is left, top, right, bottom, the order in which EdgeInsets declares its fields;
    // the braces below rely on it.
    Q_INVOKABLE loomtide::EdgeInsets edgeInsets(double left, double top, double right, double bottom) const
    {
        return {left, top, right, bottom};
    }
    Q_INVOKABLE loomtide::LayoutInsets insetsFromWidth(double width, double extraLeft = 0, double extraRight = 0) const
    {
        // fromWidth() reads only the left and right extras, so top and bottom are passed as 0.
        return LayoutInsets::fromWidth(width, {extraLeft, 0, extraRight, 0});
    }
    Q_INVOKABLE loomtide::LayoutInsets insetsOf(double maxWidth, double windowWidth,
                                                const loomtide::EdgeInsets& viewPadding, bool trailingOnly,
                                                bool rightToLeft) const
    {
        return LayoutInsets::of(maxWidth, windowWidth, viewPadding, trailingOnly, rightToLeft);
    }
    // The namespace in the call below is needed: this method hides the free function of the same
    // name, and an unqualified call would call itself without end.
    Q_INVOKABLE loomtide::EdgeInsets contentPadding(const loomtide::LayoutInsets& insets, double horizontalExtra,
                                                    double minSide = 0, double top = 0, double bottom = 0) const
    {
        return loomtide::contentPadding(insets, horizontalExtra, minSide, top, bottom);
    }
    // A maxLines below 1 counts as 1. Show the returned text, not the one passed in, as the width
    // is measured on it.
    Q_INVOKABLE loomtide::LineLimitedLayout lineLimited(const QString& text, const QFont& font, int maxLines,
                                                        double width) const
    {
        return lineLimitedText(text, font, maxLines, width);
    }
};

} // namespace loomtide
