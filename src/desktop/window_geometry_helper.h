#pragma once

#include "desktop/screen_service.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <optional>

class QWindow;

namespace loomtide {

class PreferencesStore;
class ShellBridge;

// Restores the main window's size and position at start and stores them when they change. Stored
// bounds are the outer frame (frame position, frame size) and are restored as the outer frame, so
// a window neither grows nor shrinks by its decorations from one start to the next.
class WindowGeometryHelper {
public:
    static constexpr QSize kMinimumSize{400, 500};
    static constexpr QSize kDefaultSize{820, 680};

    WindowGeometryHelper(PreferencesStore& store, ScreenService& screens, ShellBridge& shell);

    // Minimum size, then the stored size and position when the stored position lies on a display,
    // else the default size (limited by the primary display's work area) centred. Called before the
    // window is shown. Only a failure to centre is swallowed.
    QCoro::Task<> restoreGeometry(QWindow& window);

    // Stores the bounds only when the position lies on a display.
    QCoro::Task<> storeIfOnDisplay(QPointF position, QSizeF size);

    // Whether the point lies in the box made by the displays' full sizes laid side by side from
    // (0, 0), in the order the screen service lists them; no position is never on a display.
    // Throws Error when the screen service lists no display.
    bool isOnAnyDisplay(std::optional<QPointF> position);

    // The window's outer frame, as stored.
    static QPointF outerPosition(const QWindow& window);
    static QSizeF outerSize(const QWindow& window);
    // Sizes the outer frame. Before the window manager has framed the window its margins are not
    // known; the client area then takes the whole size and is trimmed once the frame appears.
    static void setOuterSize(QWindow& window, QSize outer);

private:
    PreferencesStore& m_store;
    ScreenService& m_screens;
    ShellBridge& m_shell;
};

} // namespace loomtide
