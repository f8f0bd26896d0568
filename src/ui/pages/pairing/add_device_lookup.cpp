/*
 * Runs one look-up at a time: submit detaches lookUp, which parses the text, awaits requestInfo
 * and ends in either the failed flag or a stored device and found.
 */
#include "ui/pages/pairing/add_device_lookup.h"

#include "ui/pages/pairing/pairing_rules.h"

namespace loomtide {

AddDeviceLookup::AddDeviceLookup(const PairingServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{}

int AddDeviceLookup::defaultPort() const
{
    return m_services.port ? m_services.port() : 0;
}

void AddDeviceLookup::submit(const QString& text)
{
    startDetached(lookUp(text), QStringLiteral("device look-up"));
}

QCoro::Task<> AddDeviceLookup::lookUp(QString text)
{
    if (m_busy || !m_lifetime.isAlive()) co_return;
    const std::optional<LookupAddress> address = parseLookupAddress(text, defaultPort());
    if (!address || !m_services.requestInfo) co_return;
    m_busy = true;
    emit changed();
    // Taken before the wait, because this object may be gone on resuming; test it before touching
    // any member.
    const LifetimeRef alive = m_lifetime.ref();
    std::optional<Device> device;
    try {
        device = co_await m_services.requestInfo(address->host, address->port);
    } catch (...) {
        // An exception counts the same as no device.
        device.reset();
    }
    if (!alive) co_return;
    m_busy = false;
    if (!device) {
        m_failed = true;
        emit changed();
        co_return;
    }
    m_device = std::move(device);
    emit changed();
    emit found();
}

} // namespace loomtide
