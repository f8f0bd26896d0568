#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <optional>

namespace loomtide {

// One setting of the desktop portal's Settings interface (org.freedesktop.appearance and friends).
class PortalSettings {
public:
    virtual ~PortalSettings() = default;
    // The setting's value without D-Bus wrappers (a structure becomes a QVariantList); none when the
    // portal does not hold the setting. Throws Error when the portal cannot be asked.
    virtual QCoro::Task<std::optional<QVariant>> read(const QString& group, const QString& key) = 0;
};

// The portal on the session bus. Every call is bounded so that a missing or stuck portal never
// stalls start-up.
class DBusPortalSettings final : public PortalSettings {
public:
    static constexpr int kTimeoutMs = 300;
    static const QString kService;

    explicit DBusPortalSettings(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = kTimeoutMs);
    QCoro::Task<std::optional<QVariant>> read(const QString& group, const QString& key) override;

private:
    QCoro::Task<QDBusMessage> call(const QString& method, const QString& group, const QString& key);

    QDBusConnection m_bus;
    int m_timeoutMs;
};

// Unwraps variants and structures as they arrive from D-Bus into plain QVariants.
QVariant plainDBusValue(const QVariant& value);

} // namespace loomtide
