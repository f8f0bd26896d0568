/*
 * Serves a vector of devices as a flat list. setDevices passes the old and new rows to syncRows
 * with the address as key, and data looks up the stored vector by row and role.
 */
#include "ui/pages/pairing/pair_candidates_model.h"

#include "core/model/device.h"
#include "core/util/peer_name.h"

namespace loomtide {

PairCandidatesModel::PairCandidatesModel(QObject* parent) : KeyedListModel(parent)
{}

// Defined here, where Device is complete; the header only declares it.
PairCandidatesModel::~PairCandidatesModel() = default;

void PairCandidatesModel::setDevices(std::vector<Device> devices)
{
    if (devices == m_devices) return;
    // Taken before the sync changes m_devices. One device replaced by another leaves the count the
    // same, so countChanged is not sent.
    const std::size_t before = m_devices.size();
    syncRows(
        m_devices, std::move(devices), [](const Device& device) { return device.ip; }, roleNames().keys());
    if (m_devices.size() != before) emit countChanged();
}

int PairCandidatesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant PairCandidatesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Device& device = m_devices[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NameRole:
        return peerNameForDisplay(device.alias);
    case IpRole:
        return device.ip;
    case FingerprintRole:
        return device.fingerprint;
    case DeviceTypeRole:
        return static_cast<int>(device.deviceType);
    default:
        return {};
    }
}

QHash<int, QByteArray> PairCandidatesModel::roleNames() const
{
    return {{NameRole, "name"}, {IpRole, "ip"}, {FingerprintRole, "fingerprint"}, {DeviceTypeRole, "deviceType"}};
}

} // namespace loomtide
