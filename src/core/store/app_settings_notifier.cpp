/*
 * Keeps an in-memory copy of the settings in step with the preferences store. The constructor
 * fills the copy from the store. After that a setter starts the store's write for its one key and
 * hands the running task, with a pointer to the matching state field, to update, which publishes
 * the value and takes it back if the write fails. Ports are checked and device types packed into
 * bits before either side sees them, so the store and the state receive the same value.
 */
#include "core/store/app_settings_notifier.h"
#include "core/model/protocol.h"

namespace loomtide {

namespace {

bool isPort(int value)
{
    return value >= 1 && value <= 65535;
}

} // namespace

// The base class is built before m_store is bound, so the first state comes from the static
// readFrom and the store parameter. Only a reference is kept: the store must outlive the notifier.
AppSettingsNotifier::AppSettingsNotifier(PreferencesStore& store, QObject* parent)
    : StateNotifier<SettingsState>(readFrom(store), parent), m_store(store)
{}

// Copies field by field; a setting without a line here would start with the default of
// SettingsState instead of its stored value.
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

template <typename T>
QCoro::Task<> AppSettingsNotifier::update(T SettingsState::*field, T value, QCoro::Task<> write)
{
    // The store holds the value at once and writes the file off the event loop; the state follows
    // at once too, so a screen reads back what it just set. A failed write puts the field back
    // (unless a later change took it over) and reaches the caller. After a reset a settings write
    // fails at once and the state is left alone; a record of the session (the name and port the
    // server runs under) is kept in the state only.
    if (m_store.isCleared()) {
        // Throws here when the store refuses the write, so the lines below run only for a write
        // that succeeded. The state is read after the wait, which keeps changes made to other
        // fields in the meantime.
        co_await std::move(write);
        SettingsState kept = state();
        kept.*field = std::move(value);
        setState(std::move(kept));
        co_return;
    }
    const T previous = state().*field;
    SettingsState next = state();
    // Copied, not moved: the failure path still compares the state with value.
    next.*field = value;
    setState(std::move(next));
    try {
        co_await std::move(write);
    } catch (...) {
        // Example: the port goes from 5000 to 6000 and that write fails. If the state still says
        // 6000 it returns to 5000; if another setter has since made it 7000, then 7000 stays.
        if (state().*field == value) {
            // Starts from the current state, not from the copy taken before the write, so other
            // fields changed during the wait survive.
            SettingsState back = state();
            back.*field = previous;
            setState(std::move(back));
        }
        throw;
    }
}

// Needs a store method with the same name as the setter. QCoro tasks start when called, so the
// store's write is under way before update runs. The store call is a statement of its own because
// it must read value before the next one moves it away.
#define LOOMTIDE_SETTER(Method, Type, field)                                                                           \
    QCoro::Task<> AppSettingsNotifier::Method(Type value)                                                              \
    {                                                                                                                  \
        QCoro::Task<> write = m_store.Method(value);                                                                   \
        QCoro::Task<> updated = update(&SettingsState::field, std::move(value), std::move(write));                     \
        co_await std::move(updated);                                                                                   \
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
    // 0 or 70000 becomes kDefaultPort, in the store and in the state alike.
    const int checked = isPort(port) ? port : kDefaultPort;
    QCoro::Task<> write = m_store.setPort(checked);
    QCoro::Task<> updated = update(&SettingsState::port, checked, std::move(write));
    co_await std::move(updated);
}

QCoro::Task<> AppSettingsNotifier::setMulticastPort(std::optional<int> port)
{
    // An empty optional stops at the first test and is never dereferenced; 0 or 70000 also ends as
    // none.
    const std::optional<int> checked = port && isPort(*port) ? port : std::nullopt;
    QCoro::Task<> write = m_store.setMulticastPort(checked);
    QCoro::Task<> updated = update(&SettingsState::multicastPort, checked, std::move(write));
    co_await std::move(updated);
}

int AppSettingsNotifier::deviceTypeBits(const std::vector<DeviceType>& types)
{
    // Types with index 0 and 2 give 1 | 4 = 5. A repeated type changes nothing and an empty list
    // gives 0. An index has to stay below 31 to fit a positive int.
    int bits = 0;
    for (DeviceType type : types)
        bits |= 1 << static_cast<int>(type);
    return bits;
}

QCoro::Task<> AppSettingsNotifier::setHiddenDeviceTypes(std::vector<DeviceType> types)
{
    const int bits = deviceTypeBits(types);
    QCoro::Task<> write = m_store.setHiddenDeviceTypes(bits);
    QCoro::Task<> updated = update(&SettingsState::hideDeviceTypes, bits, std::move(write));
    co_await std::move(updated);
}

} // namespace loomtide
