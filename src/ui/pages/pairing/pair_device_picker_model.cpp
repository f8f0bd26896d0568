/*
 * Keeps the picker's rows and scanning flag in step with the nearby devices and the favourites. A
 * change in either runs rebuild, which works out the whole candidate list again and leaves the row
 * differences to the candidates model.
 */
#include "ui/pages/pairing/pair_device_picker_model.h"

#include "core/util/async.h"
#include "network/pairing/favorites_notifier.h"
#include "ui/pages/pairing/pairing_rules.h"

namespace loomtide {

PairDevicePickerModel::PairDevicePickerModel(const PairingServices& services, QObject* parent)
    : QObject(parent), m_services(services), m_candidates(new PairCandidatesModel(this))
{
    if (m_services.nearbyDevicesSource)
        connect(m_services.nearbyDevicesSource, &StateNotifierBase::changed, this, &PairDevicePickerModel::rebuild);
    if (m_services.favorites)
        connect(m_services.favorites, &StateNotifierBase::changed, this, &PairDevicePickerModel::rebuild);
    // Fills the list now, since the connections only bring later changes.
    rebuild();
}

void PairDevicePickerModel::rebuild()
{
    const NearbyDevicesState nearby = m_services.nearbyDevices ? m_services.nearbyDevices() : NearbyDevicesState{};
    const std::vector<FavoriteDevice> favorites =
        m_services.favorites ? m_services.favorites->state() : std::vector<FavoriteDevice>{};
    m_candidates->setDevices(unpairedCandidates(nearby, favorites));
    // changed is for the scanning flag alone; the rows have already signalled through their own
    // model.
    if (nearby.scanningNow == m_scanning) return;
    m_scanning = nearby.scanningNow;
    emit changed();
}

void PairDevicePickerModel::firstFrameShown()
{
    if (m_scanned || !m_services.smartScan) return;
    // Set before the scan starts, so showing the dialog scans at most once; rescan ignores this
    // flag.
    m_scanned = true;
    startDetached(m_services.smartScan(false), QStringLiteral("pair picker scan"));
}

void PairDevicePickerModel::rescan()
{
    if (m_services.smartScan) startDetached(m_services.smartScan(true), QStringLiteral("pair picker rescan"));
}

void PairDevicePickerModel::choose(int index)
{
    // Kept as a copy, so the choice outlives a rebuild that moves or drops its row. An index out
    // of range leaves the earlier choice.
    if (index >= 0 && index < m_candidates->count()) m_chosen = devices()[static_cast<std::size_t>(index)];
}

} // namespace loomtide
