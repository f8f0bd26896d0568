#include "ui/app/hidden_window_release.h"

#include <QPixmapCache>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace loomtide {

HiddenWindowRelease::HiddenWindowRelease(QQuickWindow& window, QQmlEngine& engine) : m_window(&window), m_engine(engine)
{
    window.setPersistentGraphics(false);
    window.setPersistentSceneGraph(false);
    connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
        // Once the hide has been handled; a window shown again at once keeps everything.
        if (!visible) QTimer::singleShot(0, this, &HiddenWindowRelease::release);
    });
}

void HiddenWindowRelease::release()
{
    if (!m_window || m_window->isVisible()) return;
    m_window->releaseResources();
    QPixmapCache::clear();
    m_engine.trimComponentCache();
    m_engine.collectGarbage();
#ifdef __GLIBC__
    // Freed blocks stay in the allocator's arenas, resident, until they are handed back.
    malloc_trim(0);
#endif
    ++m_releases;
    emit released();
}

} // namespace loomtide
