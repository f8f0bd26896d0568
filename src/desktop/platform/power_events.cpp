/*
 * Turns logind's sleep and shutdown signals on the system bus into the application's own power
 * event names. The constructor subscribes once, and each slot passes its signal's flag through
 * powerEventForLogind and emits the event if there is one. Without logind the object still exists
 * but sends no events, and a warning is logged.
 */
#include "desktop/platform/power_events.h"

#include "core/util/log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace loomtide {

namespace {
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

std::optional<QString> powerEventForLogind(const QString& signalName, bool starting)
{
    // logind sends this signal twice, with true before sleeping and false after waking, so both
    // values give an event.
    if (signalName == QLatin1String("PrepareForSleep"))
        return starting ? QStringLiteral("sleep") : QStringLiteral("woke_up");
    // With false the shutdown is no longer pending, and no event is sent.
    if (signalName == QLatin1String("PrepareForShutdown") && starting) return QStringLiteral("terminate_app");
    return std::nullopt;
}

LogindPowerEventSource::LogindPowerEventSource(std::function<void()> terminate, QObject* parent)
    : PowerEventSource(parent), m_terminate(std::move(terminate))
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: the bus interface can be null without a connection, so it is tested
    // before it is used.
    const bool hasLogind = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kLogindService);
    if (hasLogind) {
        // Counts as connected only when both subscriptions succeed.
        m_connected = bus.connect(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("PrepareForSleep"),
                                  this, SLOT(onPrepareForSleep(bool))) &&
                      bus.connect(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("PrepareForShutdown"),
                                  this, SLOT(onPrepareForShutdown(bool)));
    }
    if (!m_connected)
        Logger::get(QStringLiteral("Init"))
            .warning(QStringLiteral("Power events are not available"),
                     bus.isConnected() ? QStringLiteral("logind is not running") : QStringLiteral("no system D-Bus"));
}

void LogindPowerEventSource::terminateWindow()
{
    // The callback may be empty, and calling an empty std::function would throw.
    if (m_terminate) m_terminate();
}

void LogindPowerEventSource::onPrepareForSleep(bool starting)
{
    if (auto event = powerEventForLogind(QStringLiteral("PrepareForSleep"), starting)) emit powerEvent(*event);
}

void LogindPowerEventSource::onPrepareForShutdown(bool starting)
{
    if (auto event = powerEventForLogind(QStringLiteral("PrepareForShutdown"), starting)) emit powerEvent(*event);
}

} // namespace loomtide
