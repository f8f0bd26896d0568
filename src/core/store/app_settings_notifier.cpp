#include "core/model/protocol.h"
#include "core/store/app_settings_notifier.h"

namespace loomtide {

namespace {

bool isPort(int value)
{
    return value >= 1 && value <= 65535;
}

} // namespace

AppSettingsNotifier::AppSettingsNotifier(PreferencesStore& store, QObject* parent)
    : StateNotifier<SettingsState>(readFrom(store), parent), m_store(store)
{}

SettingsState AppSettingsNotifier::readFrom(const PreferencesStore& store)
{
    SettingsState s;
    s.deviceName = store.getDeviceName();
    s.port = store.getPort();
    s.multicastScan = store.getMulticastScan();
    s.mdnsScan = store.getMdnsScan();
    s.multicastGroup = store.getMulticastGroup();
    s.multicastPort = store.getMulticastPort();
    s.fullNetScan = store.getFullNetScan();
    s.scanIpRange = store.getScanIpRange();
    s.themeMode = store.getThemeMode();
    s.primaryColor = store.getPrimaryColor();
    s.locale = store.getLocale();
    s.historyDepth = store.getHistoryDepth();
    s.autostart = store.getAutostart();
    s.closeToTray = store.getCloseToTray();
    s.saveHistory = store.getSaveHistory();
    s.preserveFormatting = store.getPreserveFormatting();
    s.blockUnpaired = store.getBlockUnpaired();
    s.hideUnpaired = store.getHideUnpaired();
    s.hideDeviceTypes = store.getHiddenDeviceTypes();
    s.shortenIp = store.getShortenIp();
    s.splitSize = store.getSplitSize();
    return s;
}

// Each setter copies the state only after its own write has completed.
#define LOOMTIDE_SETTER(Method, Type, field)                                                                           \
    QCoro::Task<> AppSettingsNotifier::Method(Type value)                                                              \
    {                                                                                                                  \
        co_await m_store.Method(value);                                                                                \
        SettingsState next = state();                                                                                  \
        next.field = std::move(value);                                                                                 \
        setState(std::move(next));                                                                                     \
    }

LOOMTIDE_SETTER(setDeviceName, QString, deviceName)
LOOMTIDE_SETTER(setMulticastScan, bool, multicastScan)
LOOMTIDE_SETTER(setMdnsScan, bool, mdnsScan)
LOOMTIDE_SETTER(setMulticastGroup, QString, multicastGroup)
LOOMTIDE_SETTER(setFullNetScan, bool, fullNetScan)
LOOMTIDE_SETTER(setScanIpRange, std::optional<QString>, scanIpRange)
LOOMTIDE_SETTER(setThemeMode, ThemeMode, themeMode)
LOOMTIDE_SETTER(setPrimaryColor, std::optional<QColor>, primaryColor)
LOOMTIDE_SETTER(setLocale, std::optional<AppLocale>, locale)
LOOMTIDE_SETTER(setHistoryDepth, int, historyDepth)
LOOMTIDE_SETTER(setAutostart, bool, autostart)
LOOMTIDE_SETTER(setCloseToTray, bool, closeToTray)
LOOMTIDE_SETTER(setSaveHistory, bool, saveHistory)
LOOMTIDE_SETTER(setPreserveFormatting, bool, preserveFormatting)
LOOMTIDE_SETTER(setBlockUnpaired, bool, blockUnpaired)
LOOMTIDE_SETTER(setHideUnpaired, bool, hideUnpaired)
LOOMTIDE_SETTER(setShortenIp, bool, shortenIp)

#undef LOOMTIDE_SETTER

QCoro::Task<> AppSettingsNotifier::setPort(int port)
{
    const int checked = isPort(port) ? port : kDefaultPort;
    co_await m_store.setPort(checked);
    SettingsState next = state();
    next.port = checked;
    setState(std::move(next));
}

QCoro::Task<> AppSettingsNotifier::setMulticastPort(std::optional<int> port)
{
    const std::optional<int> checked = port && isPort(*port) ? port : std::nullopt;
    co_await m_store.setMulticastPort(checked);
    SettingsState next = state();
    next.multicastPort = checked;
    setState(std::move(next));
}

int AppSettingsNotifier::deviceTypeBits(const std::vector<DeviceType>& types)
{
    int bits = 0;
    for (DeviceType type : types)
        bits |= 1 << static_cast<int>(type);
    return bits;
}

QCoro::Task<> AppSettingsNotifier::setHiddenDeviceTypes(std::vector<DeviceType> types)
{
    const int bits = deviceTypeBits(types);
    co_await m_store.setHiddenDeviceTypes(bits);
    SettingsState next = state();
    next.hideDeviceTypes = bits;
    setState(std::move(next));
}

} // namespace loomtide
