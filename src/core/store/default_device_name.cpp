/*
 * Picks a default device name from the given function or the host name, and never returns an empty
 * one.
 */
#include "core/store/default_device_name.h"

#include <QSysInfo>

namespace loomtide {

QCoro::Task<QString> defaultDeviceName(std::function<QString()> computerName)
{
    const QString name = computerName ? computerName() : QSysInfo::machineHostName();
    co_return name.isEmpty() ? QStringLiteral("My Device") : name;
}

} // namespace loomtide
