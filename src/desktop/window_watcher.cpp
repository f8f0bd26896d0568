/*
 * Filters a window's events to store its bounds after moves and resizes, and to replace a plain
 * close with hiding, minimising or the orderly exit. Moves and resizes record the outer bounds and
 * restart one timer, whose end writes them; handleCloseRequest() cancels that timer and does a
 * last store with a time limit. m_closing blocks a second close request and new timers while one
 * is handled. Both ways of storing share the recorded bounds and prefer them to the window's
 * current ones.
 */
#include "desktop/window_watcher.h"

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "desktop/window_geometry_helper.h"

#include <QCloseEvent>
#include <QWindow>

namespace loomtide {

namespace {
const Logger& watcherLog()
{
    static const Logger logger(QStringLiteral("WindowWatcher"));
    return logger;
}
} // namespace

WindowWatcher::WindowWatcher(QWindow& window, WindowGeometryHelper* geometry, WindowWatcherServices services,
                             QObject* parent)
    : QObject(parent), m_window(&window), m_geometry(geometry), m_services(std::move(services))
{
    window.installEventFilter(this);
    // A window already on screen has drawn its first frame.
    if (window.isExposed()) {
        m_firstFrameSeen = true;
        m_preventClose = true;
    }
}

WindowWatcher::~WindowWatcher()
{
    // The pending callback captures this and must not fire after destruction.
    m_persistTimer.cancel();
    if (m_window) m_window->removeEventFilter(this);
}

bool WindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window) return false;
    switch (event->type()) {
    case QEvent::Close:
        // Until the first frame has been seen, a close goes through as usual.
        if (!m_preventClose) return false;
        event->ignore();
        startDetached(handleCloseRequest(), QStringLiteral("Close request"), watcherLog());
        return true;
    case QEvent::Move:
        onMoved();
        break;
    case QEvent::Resize:
        onResized();
        break;
    case QEvent::Expose:
        if (!m_firstFrameSeen && m_window->isExposed()) {
            m_firstFrameSeen = true;
            m_preventClose = true;
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowWatcher::onMoved()
{
    m_lastPosition = WindowGeometryHelper::outerPosition(*m_window);
    schedulePersist();
}

void WindowWatcher::onResized()
{
    m_lastSize = WindowGeometryHelper::outerSize(*m_window);
    schedulePersist();
}

void WindowWatcher::schedulePersist()
{
    if (m_closing) return;
    // Cancelling first makes a drag with many move events end in one store, kPersistDelay after
    // the last.
    m_persistTimer.cancel();
    m_persistTimer = m_services.time.singleShot(kPersistDelay, [this] {
        startDetached(persistDimensions(), QStringLiteral("Persist window dimensions"), watcherLog());
    });
}

QCoro::Task<> WindowWatcher::persistDimensions()
{
    if (!m_window) co_return;
    // A missing half is filled from the window: after a move without a resize, the position is the
    // recorded one and the size is read now.
    const QPointF position = m_lastPosition.value_or(WindowGeometryHelper::outerPosition(*m_window));
    const QSizeF size = m_lastSize.value_or(WindowGeometryHelper::outerSize(*m_window));
    m_lastPosition = position;
    m_lastSize = size;
    if (!m_geometry) co_return;
    try {
        co_await m_geometry->storeIfOnDisplay(position, size);
    } catch (const std::exception& e) {
        watcherLog().warning(QStringLiteral("Failed to persist window dimensions"), errorText(e));
    }
}

QCoro::Task<> WindowWatcher::handleCloseRequest()
{
    if (m_closing || !m_window) co_return;
    m_closing = true;
    m_persistTimer.cancel();
    // Either object can be destroyed during the waits below, so these pointers are checked before
    // further use.
    QPointer<WindowWatcher> self(this);
    QPointer<QWindow> window = m_window;

    const bool closeToTray = m_services.closeToTray ? m_services.closeToTray() : true;
    // Hidden with no tray host, the window could not be brought back: it is minimised instead.
    const bool keepReachable = closeToTray && m_services.trayAvailable && !m_services.trayAvailable();
    bool hidden = false;
    if (keepReachable) {
        watcherLog().warning(QStringLiteral("No system tray: minimizing the window instead of hiding it"));
    } else {
        window->hide();
        hidden = !window->isVisible();
        if (!hidden) watcherLog().warning(QStringLiteral("Failed to hide window while closing"));
    }

    // One bounded store of the bounds; a slow store may still finish later.
    {
        const QPointF position = m_lastPosition.value_or(WindowGeometryHelper::outerPosition(*window));
        const QSizeF size = m_lastSize.value_or(WindowGeometryHelper::outerSize(*window));
        m_lastPosition = position;
        m_lastSize = size;
        if (m_geometry) {
            OneShot<std::optional<QString>> done;
            // The lambda captures nothing: its closure is gone after this statement while the
            // coroutine may still be suspended. What it needs is passed as parameters, which live
            // in the coroutine's frame.
            startDetached(
                [](WindowGeometryHelper* geometry, QPointF p, QSizeF s,
                   OneShot<std::optional<QString>> result) -> QCoro::Task<> {
                    try {
                        co_await geometry->storeIfOnDisplay(p, s);
                        result.answer(std::nullopt);
                    } catch (const std::exception& e) {
                        result.answer(errorText(e));
                    }
                }(m_geometry, position, size, done),
                QStringLiteral("Persist window dimensions"), watcherLog());
            // Store and limit answer the same OneShot, so a stuck store cannot hold up the close
            // for good.
            TimerHandle limit =
                m_services.time.singleShot(kClosePersistLimit, [done] { done.answer(QStringLiteral("timed out")); });
            const std::optional<QString> failure = co_await done.wait();
            limit.cancel();
            if (failure)
                watcherLog().warning(QStringLiteral("Failed to persist window dimensions while closing"), *failure);
            if (!self || !window) co_return;
        }
    }

    if (!closeToTray) {
        try {
            co_await m_services.exitApp(hidden);
        } catch (const std::exception& e) {
            // After a successful exit m_closing stays set, so later close requests do nothing; a
            // failure makes closing possible again.
            if (self) m_closing = false;
            watcherLog().warning(QStringLiteral("Failed to close window"), errorText(e));
        }
        co_return;
    }

    // hidden is false both without a tray host and when hide() had no effect; either way the
    // window is minimised.
    if (!hidden) window->showMinimized();
    m_closing = false;
}

} // namespace loomtide
