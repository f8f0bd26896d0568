/*
 * Keeps one current light or dark value out of two sources, the desktop portal and the application
 * palette, and signals when it changes. The constructor takes the palette's value and subscribes
 * to the portal's changes; start then asks the portal for its present setting. Every later input
 * goes through update, where a portal preference wins over the palette. followPlatformBrightness
 * passes the changes on to a window frame.
 */
#include "desktop/platform/platform_brightness.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "desktop/platform/portal_settings.h"
#include "desktop/platform/window_frame.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QEvent>
#include <QPointer>

namespace loomtide {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
} // namespace

PlatformBrightness::PlatformBrightness(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_brightness(paletteBrightness())
{
    // Subscribed before the first read, so that no change falls between the two.
    if (m_bus.isConnected()) {
        // The slot's QDBusVariant must be known by name before QtDBus can match the signal to it;
        // until some other code has used the type, it is not.
        qRegisterMetaType<QDBusVariant>();
        const bool subscribed =
            m_bus.connect(DBusPortalSettings::kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        if (!subscribed) {
            static const Logger logger(QStringLiteral("WindowWatcher"));
            logger.warning(QStringLiteral("Desktop brightness changes cannot be followed"),
                           m_bus.lastError().message());
        }
    }
    // Palette changes reach the application as an event, so a filter on it is needed to notice
    // them.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QCoro::Task<> PlatformBrightness::start()
{
    QPointer<PlatformBrightness> self(this);
    DBusPortalSettings portal(m_bus);
    std::optional<ThemeBrightness> preferred = co_await portalBrightness(portal);
    // The object may be destroyed during the await, so self is tested before any member is
    // touched.
    if (!self || m_changeSeen) co_return;
    m_portal = preferred;
    update();
}

bool PlatformBrightness::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object also sees events bound for other objects, hence the check
    // of watched.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) update();
    return QObject::eventFilter(watched, event);
}

void PlatformBrightness::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != kGroup || key != kKey) return;
    // Set even when the new value states no preference, since that too is newer than a pending
    // start-up read.
    m_changeSeen = true;
    m_portal = brightnessFromColorScheme(plainDBusValue(value.variant()));
    update();
}

void PlatformBrightness::update()
{
    // While the portal states a preference, a palette change ends here without a signal.
    const ThemeBrightness next = m_portal.value_or(paletteBrightness());
    if (next == m_brightness) return;
    m_brightness = next;
    emit brightnessChanged();
}

void followPlatformBrightness(PlatformBrightness& platform, QObject* context, std::function<ThemeMode()> themeMode,
                              std::function<void(ThemeBrightness)> setFrame)
{
    PlatformBrightness* source = &platform;
    QObject::connect(source, &PlatformBrightness::brightnessChanged, context,
                     [source, themeMode = std::move(themeMode), setFrame = std::move(setFrame)] {
                         // The mode is asked for at each change, so switching it needs no new
                         // connection.
                         if (themeMode() != ThemeMode::system) return;
                         // Qt does not support exceptions that leave a slot, so a failing frame
                         // update ends here.
                         try {
                             setFrame(source->brightness());
                         } catch (const std::exception& e) {
                             static const Logger logger(QStringLiteral("WindowWatcher"));
                             logger.warning(QStringLiteral("Failed to update window brightness"), errorText(e));
                         }
                     });
}

} // namespace loomtide
