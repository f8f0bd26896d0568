/*
 * Holds the rows of one device list and serves them to the view by role. Replacement rows arrive
 * as a whole list through setRows, which matches them to the old ones by IP address. The role
 * table and the role lookup are static, so other lists over the same rows can use them.
 */
#include "ui/pages/clipboard/device_list_model.h"

#include "ui/kit/device_types.h"
#include "ui/pages/clipboard/clipboard_tab_devices.h"

namespace loomtide {

DeviceListModel::DeviceListModel(QObject* parent) : KeyedListModel(parent)
{}

DeviceListModel::~DeviceListModel() = default;

int DeviceListModel::count() const
{
    return static_cast<int>(m_rows.size());
}

void DeviceListModel::setRows(std::vector<DeviceRow> rows)
{
    // Equal rows end here, so neither signal fires.
    if (rows == m_rows) return;
    // Taken before the sync overwrites m_rows. Swapping one device for another keeps the size, so
    // only rowsSynced is emitted.
    const std::size_t before = m_rows.size();
    // Roles named: delegates' required properties follow only the roles a change names.
    syncRows(
        m_rows, std::move(rows), [](const DeviceRow& row) { return row.device.ip; }, roleNames().keys());
    if (m_rows.size() != before) emit countChanged();
    emit rowsSynced();
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children of its own.
    return parent.isValid() ? 0 : count();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    return roleValue(m_rows[static_cast<std::size_t>(index.row())], role);
}

QVariant DeviceListModel::roleValue(const DeviceRow& row, int role)
{
    switch (role) {
    case IpRole:
        return row.device.ip;
    case PortRole:
        return row.device.port;
    case FingerprintRole:
        return row.device.fingerprint;
    case NameRole:
        return row.name;
    case DeviceTypeRole:
        return static_cast<int>(row.device.deviceType);
    case IconRole:
        return static_cast<int>(deviceTypeIcon(row.device.deviceType));
    case PairedRole:
        return row.paired;
    case ReceiveProgressRole:
        // A separate value for no transfer, because 0 already means one that has made no progress.
        return row.receiveProgress.value_or(-1.0);
    case SendProgressRole:
        return row.sendProgress.value_or(-1.0);
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return deviceRoleNames();
}

QHash<int, QByteArray> DeviceListModel::deviceRoleNames()
{
    return {{IpRole, "ip"},
            {PortRole, "port"},
            {FingerprintRole, "fingerprint"},
            {NameRole, "name"},
            {DeviceTypeRole, "deviceType"},
            {IconRole, "icon"},
            {PairedRole, "paired"},
            {ReceiveProgressRole, "receiveProgress"},
            {SendProgressRole, "sendProgress"}};
}

// For a row out of range data returns empty values, so the map still has every role name.
QVariantMap DeviceListModel::get(int row) const
{
    QVariantMap out;
    const QModelIndex at = index(row);
    const auto roles = roleNames();
    for (auto it = roles.begin(); it != roles.end(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return out;
}

} // namespace loomtide
