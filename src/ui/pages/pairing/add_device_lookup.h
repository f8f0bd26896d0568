#pragma once

// Hidden from moc: it predefines "linux", a name of DeviceType, and cannot read the enumeration.
#ifndef Q_MOC_RUN
#include "core/model/device.h"
#include "ui/pages/pairing/pairing_services.h"
#endif
#include "core/util/async.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace loomtide {

// The look-up dialog's state: idle, busy while a look-up runs, and failed once a look-up gave no
// device (which stays for the rest of the dialog). A found device closes the dialog.
class AddDeviceLookup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing screens make the look-up")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
public:
    AddDeviceLookup(const PairingServices& services, QObject* parent = nullptr);

    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    const std::optional<Device>& device() const { return m_device; }
    // The port the dialog names as the default.
    Q_INVOKABLE int defaultPort() const;

    // The text as typed; an empty one does nothing, and so does a submit while busy.
    Q_INVOKABLE void submit(const QString& text);
    QCoro::Task<> lookUp(QString text);
    // The dialog is gone: a look-up still running changes nothing when it ends.
    void dispose() { m_lifetime.end(); }

signals:
    void changed();
    // A device answered: the dialog closes and pairing starts.
    void found();

private:
    const PairingServices& m_services;
    std::optional<Device> m_device;
    bool m_busy = false;
    bool m_failed = false;
    Lifetime m_lifetime;
};

} // namespace loomtide
