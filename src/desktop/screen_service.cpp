/*
 * Translates Qt's screens into DisplayInfo values through describe(), asking anew at each call, so
 * changed screens show up without a refresh.
 */
#include "desktop/screen_service.h"

#include "core/util/error.h"

#include <QGuiApplication>
#include <QScreen>

namespace loomtide {

namespace {
DisplayInfo describe(const QScreen& screen)
{
    const QSize visible = screen.availableSize();
    // A work area without width or height counts as none.
    return DisplayInfo{screen.size(), visible.isEmpty() ? std::nullopt : std::optional<QSize>(visible)};
}
} // namespace

DisplayInfo QtScreenService::primaryDisplay()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // Unlike displays(), which returns an empty list, this fails without a screen.
    if (!primary) throw Error(QStringLiteral("No display"));
    return describe(*primary);
}

std::vector<DisplayInfo> QtScreenService::displays()
{
    std::vector<DisplayInfo> out;
    for (const QScreen* screen : QGuiApplication::screens())
        out.push_back(describe(*screen));
    return out;
}

} // namespace loomtide
