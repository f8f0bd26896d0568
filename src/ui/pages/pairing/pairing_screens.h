#pragma once

// Hidden from moc: it predefines "linux", a name of DeviceType, and cannot read the enumeration.
#ifndef Q_MOC_RUN
#include "core/model/favorite_device.h"
#include "ui/pages/pairing/pairing_services.h"
#endif

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <optional>

namespace loomtide {

class Navigator;
class UiServices;

// The pairing screens, each opened through the window's navigator: the picker of unpaired nearby
// devices, the look-up by address, the paired device dialog and a peer's request page.
class PairingScreens : public QObject {
    Q_OBJECT
public:
    PairingScreens(Navigator& navigator, UiServices& ui, PairingServices services, QObject* parent = nullptr);

    // The picker; a chosen device is paired without a confirmation, the look-up row opens the look-up.
    QCoro::Task<> openPicker();
    // The look-up by address; a device found is paired after the usual confirmation.
    QCoro::Task<> openAddDevice();
    // The paired device dialog: the changed favourite on OK, nothing otherwise.
    QCoro::Task<std::optional<FavoriteDevice>> editFavorite(FavoriteDevice favorite);
    // A peer's request: the page until the user answers or leaves it (which declines).
    QCoro::Task<> showPairingRequest(FavoriteDevice candidate);

    const PairingServices& services() const { return m_services; }

private:
    Navigator& m_navigator;
    UiServices& m_ui;
    PairingServices m_services;
};

} // namespace loomtide
