#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWindow;

namespace loomtide {

// The application-wide keys of the main window. Control+Q quits on Linux; Escape is the
// navigator's (one page back) and the Select key activates the focused control by itself.
// The keys are taken from the window's key presses before any item sees them: a QShortcut owned
// by a QWindow never matches inside a QApplication, whose matcher only knows widgets.
class AppShortcuts : public QObject {
    Q_OBJECT
public:
    AppShortcuts(QWindow& window, std::function<void()> quit, QObject* parent = nullptr);
    ~AppShortcuts() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_quit;
};

} // namespace loomtide
