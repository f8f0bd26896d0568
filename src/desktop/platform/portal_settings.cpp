/*
 * Reads single settings from the desktop portal over D-Bus and turns the replies into plain
 * values. read sends the newer method first and falls back to the older one, then separates a
 * missing setting (none) from a portal that cannot answer (Error). plainDBusValue strips the
 * wrappers by recursion, so both methods' replies end up in the same form.
 */
#include "desktop/platform/portal_settings.h"

#include "core/util/error.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace loomtide {

namespace {
const QString kSettingsPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kNotFound = QStringLiteral("org.freedesktop.portal.Error.NotFound");

QVariantList readElements(const QDBusArgument& arg)
{
    QVariantList out;
    // atEnd refers to the container that was just entered, so the caller must have called
    // beginStructure or beginArray first.
    while (!arg.atEnd())
        out << plainDBusValue(arg.asVariant());
    return out;
}
} // namespace

const QString DBusPortalSettings::kService = QStringLiteral("org.freedesktop.portal.Desktop");

QVariant plainDBusValue(const QVariant& value)
{
    // Recursion removes any depth of nesting, such as the extra variant that Read adds.
    if (value.userType() == qMetaTypeId<QDBusVariant>()) return plainDBusValue(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return value;
    const QDBusArgument arg = value.value<QDBusArgument>();
    switch (arg.currentType()) {
    // A structure of three doubles becomes a list of three doubles; the names and types of its
    // fields are not kept.
    case QDBusArgument::StructureType: {
        arg.beginStructure();
        QVariantList out = readElements(arg);
        arg.endStructure();
        return out;
    }
    case QDBusArgument::ArrayType: {
        arg.beginArray();
        QVariantList out = readElements(arg);
        arg.endArray();
        return out;
    }
    default: {
        // Maps are not needed by any setting read here.
        const QVariant inner = arg.asVariant();
        // A value still wrapped after asVariant, such as a map, gives an invalid QVariant rather
        // than another round of recursion.
        return inner.userType() == qMetaTypeId<QDBusArgument>() ? QVariant() : plainDBusValue(inner);
    }
    }
}

DBusPortalSettings::DBusPortalSettings(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus)), m_timeoutMs(timeoutMs)
{}

QCoro::Task<QDBusMessage> DBusPortalSettings::call(const QString& method, const QString& group, const QString& key)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kSettingsPath, kSettingsInterface, method);
    message << group << key;
    // When the time runs out, QtDBus delivers an error reply, which read turns into an Error.
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, m_timeoutMs));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QCoro::Task<std::optional<QVariant>> DBusPortalSettings::read(const QString& group, const QString& key)
{
    if (!m_bus.isConnected()) throw Error(QStringLiteral("no session bus"));
    QDBusMessage reply = co_await call(QStringLiteral("ReadOne"), group, key);
    // Portals before version 2 know only Read, which wraps the value in one more variant.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kUnknownMethod) {
        // This second call has its own time limit, so with the default of 300 ms a read can take
        // close to 600 ms.
        QDBusMessage older = co_await call(QStringLiteral("Read"), group, key);
        reply = older;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The portal answered but lacks the setting, which is a normal result and not a failure.
        if (reply.errorName() == kNotFound) co_return std::nullopt;
        throw Error(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    }
    if (reply.arguments().isEmpty()) co_return std::nullopt;
    co_return plainDBusValue(reply.arguments().first());
}

} // namespace loomtide
