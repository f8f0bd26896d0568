#pragma once

// Hidden from moc: it predefines "linux", a name of DeviceType, and cannot read the enumeration.
#ifndef Q_MOC_RUN
#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/model/server_state.h"
#include "core/store/settings_state.h"
#endif
#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace loomtide {

class FavoritesNotifier;
class StateNotifierBase;

// The devices tab: this device's name and every favourite in the user's order, with renaming this
// device, editing, unpairing and reordering the favourites.
class DevicesTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the devices tab's model")
    Q_PROPERTY(QVariantList favorites READ favorites NOTIFY favoritesChanged)
    Q_PROPERTY(QString ownAlias READ ownAlias NOTIFY ownDeviceChanged)
public:
    struct Services {
        FavoritesNotifier* favorites = nullptr;
        // This device as peers see it, and what tells when it changes.
        std::function<Device()> ownDevice;
        std::vector<StateNotifierBase*> ownDeviceSources;
        std::function<SettingsState()> settings;
        std::function<QCoro::Task<>(QString)> setDeviceName;
        std::function<QCoro::Task<>(int)> setPort;
        // Stops the server and starts it under that alias and port: the state it runs with.
        std::function<QCoro::Task<std::optional<ServerState>>(QString alias, int port)> restartWith;
        std::function<void()> clearDevices;
        std::function<QCoro::Task<>(bool force)> smartScan;
        // The input dialog (title, value): the trimmed text on OK.
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString value)> askText;
        // The confirm dialog: true only on OK.
        std::function<QCoro::Task<std::optional<bool>>(QString title, QString text)> confirm;
        // The paired device dialog: the changed favourite on OK.
        std::function<QCoro::Task<std::optional<FavoriteDevice>>(FavoriteDevice)> editFavorite;
        // The picker of unpaired nearby devices (the home page's add button on this tab).
        std::function<QCoro::Task<>()> openPicker;
        // Whether the devices tab is the one shown.
        std::function<bool()> tabShown;
    };

    explicit DevicesTabModel(Services services, QObject* parent = nullptr);
    ~DevicesTabModel() override;

    QVariantList favorites() const;
    QString ownAlias() const;

    Q_INVOKABLE void rename();
    Q_INVOKABLE void edit(int index);
    Q_INVOKABLE void unpair(int index);
    // The list's drop: the favourite at from ends at to (already adjusted, see reorderTarget).
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void openPicker();
    // The index a row dropped at `to` (counted before it was taken out) ends at.
    Q_INVOKABLE static int reorderTarget(int from, int to);

    QCoro::Task<> renameThisDevice();
    QCoro::Task<> editFavorite(int index);
    QCoro::Task<> unpairFavorite(int index);
    QCoro::Task<> moveFavorite(int from, int to);

signals:
    void favoritesChanged();
    void ownDeviceChanged();

private:
    std::optional<FavoriteDevice> favoriteAt(int index) const;

    Services m_services;
    Lifetime m_lifetime;
};

} // namespace loomtide
