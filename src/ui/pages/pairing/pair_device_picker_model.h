#pragma once

// Hidden from moc: it predefines "linux", a name of DeviceType, and cannot read the enumeration.
#ifndef Q_MOC_RUN
#include "core/model/device.h"
#include "ui/pages/pairing/pairing_services.h"
#endif

#include "ui/pages/pairing/pair_candidates_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

// The picker's list: the nearby devices that are not favourites yet, brought up to date row by row
// whenever the nearby devices or the favourites change, and the scan that fills it.
class PairDevicePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing screens make the picker's model")
    Q_PROPERTY(loomtide::PairCandidatesModel* candidates READ candidates CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
public:
    PairDevicePickerModel(const PairingServices& services, QObject* parent = nullptr);

    PairCandidatesModel* candidates() const { return m_candidates; }
    bool scanning() const { return m_scanning; }
    const std::vector<Device>& devices() const { return m_candidates->devices(); }
    // The device the user tapped, if any.
    const std::optional<Device>& chosen() const { return m_chosen; }

    // After the dialog's first frame: a smart scan that decides itself whether to run.
    Q_INVOKABLE void firstFrameShown();
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void choose(int index);

signals:
    void changed();

private:
    void rebuild();

    const PairingServices& m_services;
    PairCandidatesModel* m_candidates;
    std::optional<Device> m_chosen;
    bool m_scanning = false;
    bool m_scanned = false;
};

} // namespace loomtide
