#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QQuickWindow;

namespace loomtide {

class DesktopTray;

// Lets an end-to-end test see what a person sees: a local socket, made only when
// LOOMTIDE_TEST_HOOKS names its path, that answers line requests by reading the window and the tray.
// It changes nothing; input goes through the display like a person's.
//
//   items        one JSON object per shown item with an objectName (text, scene rect, the part not
//                clipped away, effective opacity, right-to-left)
//   window       the window's X id, size, visibility, activity and title
//   tray         the tray menu's entries, and where an open menu shows them on the screen
//   shot PATH    a picture of the window
//   stall        the longest the event loop was late, in ms, since the last "stall" (or the start), by a
//                timer that measures its own lateness; then starts anew. Time spent answering requests
//                is left out: it is the measurer's own load.
//
// Every answer ends with a line "end".
class TestHooks : public QObject {
    Q_OBJECT
public:
    // Listens at the path in LOOMTIDE_TEST_HOOKS; none without it (or when it cannot listen).
    static std::unique_ptr<TestHooks> fromEnvironment(QQuickWindow* window, DesktopTray* tray);
    ~TestHooks() override;

private:
    TestHooks(QQuickWindow* window, DesktopTray* tray);
    bool listen(const QString& path);
    void onConnection();
    void onReadable(QLocalSocket* socket);
    QByteArray answer(const QByteArray& request) const;
    QByteArray items() const;
    QByteArray windowState() const;
    QByteArray trayState() const;
    QByteArray screenshot(const QString& path) const;
    void measureLateness();
    QByteArray takeStall();

    QPointer<QQuickWindow> m_window;
    QPointer<DesktopTray> m_tray;
    QLocalServer* m_server = nullptr;
    QTimer* m_meter = nullptr;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_sinceNs = 0;
};

} // namespace loomtide
