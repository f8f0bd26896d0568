/*
 * Restores a window's outer frame at start and stores it later, converting between the outer size
 * and the client size that Qt's resize() takes. restoreGeometry() sets the minimum, picks and
 * applies a size, then places or centres the window. A stored position that isOnAnyDisplay()
 * rejects discards the stored size too. When the frame margins are not yet known, setOuterSize()
 * can leave an OuterSizeKeeper on the window to correct the size at its first exposure.
 */
#include "desktop/window_geometry_helper.h"

#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "core/util/shell_bridge.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <algorithm>

namespace loomtide {

namespace {

// Trims the client area to the wanted outer size at the window's first exposure, when the window
// manager has framed it and the frame margins are known; then goes away.
class OuterSizeKeeper final : public QObject {
public:
    // The window is the parent, so a keeper that never sees an exposure is deleted with it.
    OuterSizeKeeper(QWindow& window, QSize outer) : QObject(&window), m_window(&window), m_outer(outer)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            const QMargins margins = m_window->frameMargins();
            if (!margins.isNull()) {
                // With an outer size of 820x680 and margins of 30 on top and 1 on the other sides,
                // the client area becomes 818x649.
                m_window->resize(QSize(m_outer.width() - margins.left() - margins.right(),
                                       m_outer.height() - margins.top() - margins.bottom())
                                     .expandedTo(m_window->minimumSize()));
            }
            m_window->removeEventFilter(this);
            // Deletion is deferred because this object is still handling the event.
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
    QSize m_outer;
};

} // namespace

WindowGeometryHelper::WindowGeometryHelper(PreferencesStore& store, ScreenService& screens, ShellBridge& shell)
    : m_store(store), m_screens(screens), m_shell(shell)
{}

QCoro::Task<> WindowGeometryHelper::restoreGeometry(QWindow& window)
{
    window.setMinimumSize(kMinimumSize);

    const DisplayInfo primary = m_screens.primaryDisplay();
    const QSize area = primary.visibleSize.value_or(primary.size);
    // The minimum wins over the work area: 800x600 gives 800x600, but 360x480 gives 400x500.
    const QSize defaultSize(std::max(kMinimumSize.width(), std::min(kDefaultSize.width(), area.width())),
                            std::max(kMinimumSize.height(), std::min(kDefaultSize.height(), area.height())));

    const WindowDimensions stored = m_store.getWindowDimensions();
    const bool onDisplay = isOnAnyDisplay(stored.position);

    // A valid position without a stored size is still used, with the default size.
    const QSize size = onDisplay && stored.size ? stored.size->toSize().expandedTo(kMinimumSize) : defaultSize;
    setOuterSize(window, size);

    if (onDisplay) {
        window.setFramePosition(stored.position->toPoint());
    } else {
        try {
            co_await m_shell.centerWindow();
        } catch (const std::exception&) {
            // Wherever the platform put it, the window is still usable.
        }
    }
}

QCoro::Task<> WindowGeometryHelper::storeIfOnDisplay(QPointF position, QSizeF size)
{
    // Without any display this check throws, and the Error reaches whoever awaits the store.
    if (!isOnAnyDisplay(position)) co_return;
    co_await m_store.setWindowDimensions(position, size);
}

bool WindowGeometryHelper::isOnAnyDisplay(std::optional<QPointF> position)
{
    if (!position) return false;
    const std::vector<DisplayInfo> displays = m_screens.displays();
    if (displays.empty()) throw Error(QStringLiteral("No display"));
    // The box grows by each display's width and is as tall as the tallest display so far.
    qreal width = 0;
    qreal height = 0;
    // With displays of 1920x1080 and 1280x1440, the point (2000, 1200) fails the first round and
    // passes the second, where the box is 3200x1440. The right and bottom edges lie outside, as do
    // negative coordinates.
    for (const DisplayInfo& display : displays) {
        width += display.size.width();
        height = std::max<qreal>(height, display.size.height());
        if (position->x() >= 0 && position->x() < width && position->y() >= 0 && position->y() < height) return true;
    }
    return false;
}

QPointF WindowGeometryHelper::outerPosition(const QWindow& window)
{
    return window.framePosition();
}

QSizeF WindowGeometryHelper::outerSize(const QWindow& window)
{
    return window.frameGeometry().size();
}

void WindowGeometryHelper::setOuterSize(QWindow& window, QSize outer)
{
    const QMargins margins = window.frameMargins();
    if (!margins.isNull()) {
        window.resize(outer.width() - margins.left() - margins.right(),
                      outer.height() - margins.top() - margins.bottom());
        return;
    }
    window.resize(outer);
    // On an exposed window without margins the client area keeps the whole size.
    if (!window.isExposed()) new OuterSizeKeeper(window, outer);
}

} // namespace loomtide
