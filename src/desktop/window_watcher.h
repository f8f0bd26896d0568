#pragma once

#include "core/util/time_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <optional>

class QWindow;

namespace loomtide {

class WindowGeometryHelper;

struct WindowWatcherServices {
    TimeSource& time;
    // The close-to-tray setting as it is now.
    std::function<bool()> closeToTray;
    // Whether a tray host shows our icon, so a hidden window can be brought back.
    std::function<bool()> trayAvailable;
    // The orderly exit; alreadyHidden spares hiding the window twice.
    std::function<QCoro::Task<>(bool alreadyHidden)> exitApp;
};

// The main window's life cycle: its close button hides it (to the tray, or on the way to exiting),
// and its bounds are stored 300 ms after the last move or resize. Close handling never overlaps:
// a close request that arrives while one is handled is dropped.
class WindowWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kPersistDelay{300};
    static constexpr Millis kClosePersistLimit{250};

    // geometry may be null: then nothing is stored.
    WindowWatcher(QWindow& window, WindowGeometryHelper* geometry, WindowWatcherServices services,
                  QObject* parent = nullptr);
    ~WindowWatcher() override;

    QCoro::Task<> handleCloseRequest();

    // While on, the close button raises a close request instead of closing the window. Turned on
    // after the window's first frame; the exit turns it off before ending the process.
    void setPreventClose(bool on) { m_preventClose = on; }
    bool preventClose() const { return m_preventClose; }
    bool isClosing() const { return m_closing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onMoved();
    void onResized();
    void schedulePersist();
    // Takes the last known bounds (or the window's current ones) into the fields and stores them.
    QCoro::Task<> persistDimensions();

    QPointer<QWindow> m_window;
    WindowGeometryHelper* m_geometry;
    WindowWatcherServices m_services;
    TimerHandle m_persistTimer;
    std::optional<QPointF> m_lastPosition;
    std::optional<QSizeF> m_lastSize;
    bool m_closing = false;
    bool m_preventClose = false;
    bool m_firstFrameSeen = false;
};

} // namespace loomtide
