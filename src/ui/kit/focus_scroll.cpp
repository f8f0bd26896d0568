#include "ui/kit/focus_scroll.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace loomtide {

namespace {

// The smallest move of a view's position along one axis that brings [start, end) into
// [position, position + size), within the view's content; start nearer the view's start wins
// when the item is larger than the view.
qreal scrolledTo(qreal position, qreal size, qreal start, qreal end, qreal origin, qreal contentSize)
{
    qreal next = position;
    if (end > position + size) next = end - size;
    if (start < next) next = start;
    const qreal last = origin + std::max<qreal>(0, contentSize - size);
    return std::clamp(next, origin, std::max(origin, last));
}

} // namespace

FocusScroll::FocusScroll(QQuickWindow& window, QObject* parent) : QObject(parent), m_window(&window)
{
    connect(&window, &QQuickWindow::activeFocusItemChanged, this, [this] {
        // Only what Tab stops on: a page or a list taking the focus as a whole stays where it is.
        QQuickItem* item = m_window ? m_window->activeFocusItem() : nullptr;
        if (item && item->activeFocusOnTab()) reveal(*item);
    });
}

void FocusScroll::reveal(QQuickItem& item)
{
    // A small margin, so the focus ring is not flush with the view's edge.
    constexpr qreal kMargin = 8;
    for (QQuickItem* view = item.parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable")) continue;
        auto* content = view->property("contentItem").value<QQuickItem*>();
        if (!content || !content->isAncestorOf(&item)) continue;
        const QRectF box = item.mapRectToItem(content, QRectF(0, 0, item.width(), item.height()));
        const qreal y = view->property("contentY").toReal();
        const qreal x = view->property("contentX").toReal();
        const qreal nextY = scrolledTo(y, view->height(), box.top() - kMargin, box.bottom() + kMargin,
                                       view->property("originY").toReal(), view->property("contentHeight").toReal());
        const qreal nextX = scrolledTo(x, view->width(), box.left() - kMargin, box.right() + kMargin,
                                       view->property("originX").toReal(), view->property("contentWidth").toReal());
        if (nextY != y) view->setProperty("contentY", nextY);
        if (nextX != x) view->setProperty("contentX", nextX);
    }
}

} // namespace loomtide
