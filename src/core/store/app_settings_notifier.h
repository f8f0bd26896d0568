#pragma once

#include "core/model/device_type.h"
#include "core/store/preferences_store.h"
#include "core/store/settings_state.h"
#include "core/util/state_notifier.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace loomtide {

// Holds the settings. Each setter writes its one preference key first and then sets the state that
// is current after its own write with just its field changed, so setters running at the same time
// all keep their change. A failed write changes nothing and reaches the caller.
class AppSettingsNotifier : public StateNotifier<SettingsState> {
public:
    explicit AppSettingsNotifier(PreferencesStore& store, QObject* parent = nullptr);

    // The settings as stored.
    static SettingsState readFrom(const PreferencesStore& store);

    QCoro::Task<> setDeviceName(QString name);
    // Outside 1 to 65535 stores 41282.
    QCoro::Task<> setPort(int port);
    QCoro::Task<> setMulticastScan(bool on);
    QCoro::Task<> setMdnsScan(bool on);
    QCoro::Task<> setMulticastGroup(QString group);
    // Outside 1 to 65535 removes the key (none).
    QCoro::Task<> setMulticastPort(std::optional<int> port);
    QCoro::Task<> setFullNetScan(bool on);
    QCoro::Task<> setScanIpRange(std::optional<QString> range);
    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> setPrimaryColor(std::optional<QColor> color);
    // Switches the interface language, stores it, then sets the state.
    QCoro::Task<> setLocale(std::optional<AppLocale> locale);
    QCoro::Task<> setHistoryDepth(int depth);
    QCoro::Task<> setAutostart(bool on);
    QCoro::Task<> setCloseToTray(bool on);
    QCoro::Task<> setSaveHistory(bool on);
    QCoro::Task<> setPreserveFormatting(bool on);
    QCoro::Task<> setBlockUnpaired(bool on);
    QCoro::Task<> setHideUnpaired(bool on);
    QCoro::Task<> setHiddenDeviceTypes(std::vector<DeviceType> types);
    QCoro::Task<> setShortenIp(bool on);

    // The bit set of the given types (bit i for the type with index i).
    static int deviceTypeBits(const std::vector<DeviceType>& types);

private:
    // Sets one field of the state while its write runs; see the definition.
    template <typename T>
    QCoro::Task<> update(T SettingsState::*field, T value, QCoro::Task<> write);
    PreferencesStore& m_store;
};

} // namespace loomtide
