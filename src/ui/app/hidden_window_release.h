#pragma once

#include <QObject>
#include <QPointer>

class QQmlEngine;
class QQuickWindow;

namespace loomtide {

// While the main window is hidden in the tray, what only drawing needs is given back: the scene
// graph and its graphics context (the window drops them itself once they are not persistent), the
// decoded images, the compiled components nothing uses, and the heap pages all that freed. Showing
// the window builds them again for its next frame.
class HiddenWindowRelease : public QObject {
    Q_OBJECT
public:
    HiddenWindowRelease(QQuickWindow& window, QQmlEngine& engine);

    // How often the hidden window's resources were released.
    int releases() const { return m_releases; }

signals:
    void released();

private:
    void release();

    QPointer<QQuickWindow> m_window;
    QQmlEngine& m_engine;
    int m_releases = 0;
};

} // namespace loomtide
