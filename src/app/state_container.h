#pragma once

#include "core/model/local_device_info.h"
#include "core/model/system_colors.h"
#include "core/util/network_log_notifier.h"
#include "core/util/time_source.h"
#include "core/util/ui_services.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class ClaimedIdentity;
class ClipboardAccess;
class ClipboardHistoryNotifier;
class ClipboardImageCropper;
class ClipboardEntryCopier;
class ClipboardStateNotifier;
class ShellBridge;
class SystemClipboard;
class SendSessionsNotifier;
class DiscoveryClient;
class FavoritesNotifier;
class MdnsService;
class DiscoveryController;
class NearbyDevicesMulticast;
class NetworkNotifier;
class NearbyDevicesNotifier;
class PeerFingerprintRegistry;
class PreferencesStore;
class SecurityContextNotifier;
class ServerNotifier;
class TransferProgressNotifier;
struct PeerHttpClients;

// Everything the container is built with; tests and the headless node pass their own.
struct ContainerOverrides {
    UiServices* uiServices = nullptr; // required
    TimeSource* time = nullptr;       // the system clock when absent
    // The nearby-devices registry's clock; `time` when absent.
    TimeSource* nearbyDevicesTime = nullptr;
    QStringList launchArguments;
    // The opened preferences; without them the settings, security and network parts are missing.
    PreferencesStore* persistence = nullptr;
    // The clipboard the program reads and writes (the machine's in the application).
    ClipboardAccess* clipboard = nullptr;
    // This device as it describes itself; the platform's when absent.
    std::optional<LocalDeviceInfo> localDeviceInfo;
    // The platform's colours as start-up read them (which may be none); reading them from a
    // container built without this fails.
    std::optional<std::optional<SystemColors>> systemColors;
};

// Creates the program's notifiers and services once, in dependency order, and hands them to one
// another by constructor injection. It is the one place where the program is wired.
class StateContainer {
public:
    explicit StateContainer(ContainerOverrides overrides);
    ~StateContainer();
    StateContainer(const StateContainer&) = delete;
    StateContainer& operator=(const StateContainer&) = delete;

    TimeSource& time() { return *m_time; }
    UiServices& ui() { return *m_ui; }
    const QStringList& launchArguments() const { return m_launchArguments; }
    NetworkLogNotifier& networkLog() { return *m_networkLog; }
    const LocalDeviceInfo& localDeviceInfo() const { return m_localDeviceInfo; }
    // Fails with "not initialized" when built without them.
    const std::optional<SystemColors>& systemColors() const;

    // Each of these fails with "persistenceProvider not initialized" when built without preferences.
    PreferencesStore& persistence();
    AppSettingsNotifier& settings();
    SecurityContextNotifier& securityContext();
    PeerFingerprintRegistry& fingerprintRegistry();
    PeerHttpClients& httpClients();
    NearbyDevicesNotifier& nearbyDevices();
    FavoritesNotifier& favorites();
    TransferProgressNotifier& transferProgress();
    MdnsService& mdns();
    ServerNotifier& server();
    NetworkNotifier& networkState();
    NearbyDevicesMulticast& nearbyMulticast();
    DiscoveryController& discoveryController();
    ClipboardStateNotifier& clipboardState();
    ClipboardHistoryNotifier& history();
    // Puts history entries back on the clipboard (the history tab's copy).
    ClipboardEntryCopier& entryCopier();
    SendSessionsNotifier& sendSessions();
    DiscoveryClient& discoveryClient();
    ClipboardImageCropper& imageCropper();
    // Fails with "clipboard not initialized" when built without one.
    ClipboardAccess& clipboard();
    // The clipboard's read, write, edit and clear operations, and the platform's native services
    // (the clipboard card's actions).
    SystemClipboard& systemClipboard();
    ShellBridge& shellBridge();

private:
    // The parts made from the preferences, by subsystem (state_container.cpp).
    struct Parts;

    Parts& parts();

    TimeSource* m_time;
    TimeSource* m_nearbyDevicesTime;
    UiServices* m_ui;
    QStringList m_launchArguments;
    LocalDeviceInfo m_localDeviceInfo;
    std::optional<std::optional<SystemColors>> m_systemColors;
    ClipboardAccess* m_clipboard;
    std::unique_ptr<NetworkLogNotifier> m_networkLog;
    std::unique_ptr<Parts> m_parts;
};

} // namespace loomtide
