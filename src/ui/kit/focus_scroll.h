#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

namespace loomtide {

// Keeps the control that has the focus in sight: when the focus moves (Tab) to a control that lies
// outside a scrolling view, the view scrolls just far enough to show it, and so does every view
// around that one.
class FocusScroll : public QObject {
    Q_OBJECT
public:
    explicit FocusScroll(QQuickWindow& window, QObject* parent = nullptr);

    // Scrolls each view around the item until the item shows in it.
    static void reveal(QQuickItem& item);

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace loomtide
