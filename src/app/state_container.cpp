#include "app/state_container.h"

#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/clipboard_image_cropper.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/system_clipboard.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/default_device_name.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "core/util/linux_shell_bridge.h"
#include "core/util/platform.h"
#include "i18n/catalog_message_texts.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/active_send_sessions.h"
#include "network/discovery/connectivity_watcher.h"
#include "network/discovery/discovery_client.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/mdns_dns_sd_backend.h"
#include "network/discovery/mdns_service.h"
#include "network/discovery/multicast_service.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/discovery/network_notifier.h"
#include "network/discovery/network_state_listener.h"
#include "network/discovery/own_device.h"
#include "network/discovery/registry_discovery_targets.h"
#include "network/discovery/wifi_info.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/claimed_identity.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"

namespace loomtide {

// The parts that need the preferences, in the order they are made (and destroyed in reverse).
struct StateContainer::Network {
    PreferencesStore& persistence;
    AppSettingsNotifier settings;
    SecurityContextNotifier securityContext;
    PeerFingerprintRegistry registry;
    PeerHttpClients clients;
    // The registry is made before the send sessions: it reaches them through this forwarder.
    struct ForwardActiveSendSessions final : ActiveSendSessions {
        SendSessionsNotifier* target = nullptr;
        std::set<QString> activeTargets() const override { return target ? target->activeTargets() : std::set<QString>(); }
    } activeSendSessions;
    std::unique_ptr<NearbyDevicesNotifier> nearbyDevicesPtr;
    FavoritesNotifier favorites;
    TransferProgressNotifier transferProgress;
    ClaimedIdentity claimedIdentity;
    std::unique_ptr<MdnsService> mdns;
    CatalogMessageTexts messageTexts;
    SystemClipboard systemClipboard;
    ClipboardStateNotifier clipboardState;
    LinuxShellBridge shell;
    ClipboardEntryCopier entryCopier;
    ClipboardHistoryNotifier history;
    std::unique_ptr<SendSessionsNotifier> sendSessions;
    std::unique_ptr<ServerNotifier> server;
    std::unique_ptr<DiscoveryClient> discoveryClient;
    LinuxWifiInfo wifi;
    NetlinkConnectivityWatcher connectivity;
    std::unique_ptr<NetworkNotifier> networkState;
    std::unique_ptr<MulticastService> multicast;
    std::unique_ptr<NearbyDevicesMulticast> nearbyMulticast;
    std::unique_ptr<RegistryDiscoveryTargets> discoveryTargets;
    std::unique_ptr<DiscoveryController> discoveryController;
    std::unique_ptr<NetworkStateListener> networkStateListener;
    // Crop on the clipboard card: the result goes onto the clipboard as a bitmap.
    std::unique_ptr<ClipboardImageCropper> imageCropper;

    Network(StateContainer& container, PreferencesStore& store)
        : persistence(store), settings(store), securityContext(store.getSecurityContext()), registry(*container.m_time),
          clients(createPeerHttpClients(securityContext.state(), registry, *container.m_time)),
          favorites(store.getFavoriteDevices(),
                    [&store](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
                        co_await store.setFavoriteDevices(std::move(list));
                    }),
          claimedIdentity(*clients.shortClient), systemClipboard(container.clipboard(), *container.m_ui, messageTexts),
          clipboardState(systemClipboard, *container.m_time), shell(container.clipboard()),
          entryCopier(store, systemClipboard, shell, *container.m_ui), history(store, settings)
    {
        const LocalDeviceInfo local = container.m_localDeviceInfo;
        discoveryClient = std::make_unique<DiscoveryClient>(
            DiscoveryClientServices{clients.shortClient, registry, *container.m_networkLog, local,
                                    securityContext.state().certificateHash, [this] { return server->state(); },
                                    [this] {
                                        const SettingsState& s = settings.state();
                                        return DiscoverySettings{s.deviceName, s.port};
                                    }});
        nearbyDevicesPtr = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesServices{
            *container.m_nearbyDevicesTime, *container.m_networkLog, *discoveryClient, favorites, activeSendSessions,
            [this] { return server ? server->state() : std::optional<ServerState>(); }, isDesktop()});
        NearbyDevicesNotifier& nearbyDevices = *nearbyDevicesPtr;
        TimeSource& time = *container.m_time;
        NetworkLogNotifier& log = *container.m_networkLog;
        networkState = std::make_unique<NetworkNotifier>(shell, wifi, connectivity, time);
        mdns = std::make_unique<MdnsService>(MdnsServiceDeps{
            std::make_unique<DnsSdMdnsBackend>(), &nearbyDevices, &log, [this] { return settings.state().deviceName; },
            [this] { return securityContext.state().certificateHash; },
            [this] { return networkState->state().localIps; }});
        sendSessions = std::make_unique<SendSessionsNotifier>(
            SendSessionsServices{*container.m_ui, *container.m_networkLog, favorites, nearbyDevices, registry,
                                 clients.longClient,
                                 [this, local] {
                                     return ownDevice(networkState->state(), server->state(),
                                                      securityContext.state().certificateHash, local);
                                 }},
            SendClipboardServices{time, history, transferProgress, [this] { return settings.state(); },
                                  [&store] { return store.historyDirectory(); }, clients.shortClient,
                                  clients.uploadClient, isDesktop(),
                                  [this] { return server ? server->state() : std::optional<ServerState>(); },
                                  [this](const QString& id) { server->expectCopy(id); },
                                  [this] { server->cancelReceive(); },
                                  [this](ScreenRef context) {
                                      startDetached(systemClipboard.editClipboardText(context),
                                                    QStringLiteral("edit clipboard text"));
                                  }});
        activeSendSessions.target = sendSessions.get();
        server = std::make_unique<ServerNotifier>(ServerNotifierServices{
            ServerServices{
                *container.m_time, *container.m_networkLog, *container.m_ui, nearbyDevices, favorites, transferProgress,
                claimedIdentity, [local] { return local; }, [this] { return settings.state(); },
                [&store] { return store.historyDirectory(); }, [this] { return clipboardState.state(); }, history,
                entryCopier, registry, *clients.shortClient,
                [this](ClipboardState c, FavoriteDevice f, Device t, QString id) {
                    return sendSessions->sendClipboard(std::move(c), std::move(f), std::move(t), std::move(id));
                }},
            *mdns,
            [this] {
                const SettingsState& s = settings.state();
                return ServerSettings{s.deviceName, s.port, s.mdnsScan};
            },
            [this] { return securityContext.state(); },
            []() -> QCoro::Task<QString> {
                QString name = co_await defaultDeviceName();
                co_return name;
            }});
        // A receiver's cancel of one of our pushes reaches the send session through the server's route.
        server->controller().setSendSessionCanceler(
            [this](const QString& remote, const QString& ip) { return sendSessions->cancelByReceiver(remote, ip); });
                multicast = std::make_unique<MulticastService>(MulticastServiceDeps{
            time, log, nearbyDevices, [this] { return settings.state(); },
            [this]() -> std::optional<int> {
                const std::optional<ServerState> running = server->state();
                if (!running) return std::nullopt;
                return running->port;
            },
            [this] { return securityContext.state().certificateHash; }});
        nearbyMulticast = std::make_unique<NearbyDevicesMulticast>(
            *multicast, nearbyDevices, [this] { return settings.state().multicastScan; },
            [this] { return server->state().has_value(); });
        discoveryTargets = std::make_unique<RegistryDiscoveryTargets>(nearbyDevices, *nearbyMulticast, isDesktop());
        discoveryController = std::make_unique<DiscoveryController>(DiscoveryControllerServices{
            *discoveryTargets, *mdns, log, time, [this] { return server->state(); },
            [this] { return settings.state(); }, [this] { return favorites.state(); },
            [this] { return networkState->legacyScanAddresses(); }, isDesktop()});
        imageCropper = std::make_unique<ClipboardImageCropper>(
            *container.m_ui, time, [this](QByteArray bmp) -> QCoro::Task<> {
                systemClipboard.writeImageToClipboard(bmp, ClipboardImageFormat::bmp);
                // The desktop's clipboard watch reads the new image by itself.
                if (!isDesktop()) co_await clipboardState.refreshClipboard();
            });
        // Every change of the local addresses (not the first value) restarts discovery.
        networkStateListener = std::make_unique<NetworkStateListener>(
            *networkState, [this] { return discoveryController->restartDiscovery(); });
    }
};

StateContainer::StateContainer(ContainerOverrides overrides)
    : m_time(overrides.time ? overrides.time : &systemTime()),
      m_nearbyDevicesTime(overrides.nearbyDevicesTime ? overrides.nearbyDevicesTime : m_time),
      m_ui(overrides.uiServices), m_launchArguments(std::move(overrides.launchArguments)),
      m_localDeviceInfo(overrides.localDeviceInfo.value_or(platformLocalDeviceInfo())),
      m_systemColors(std::move(overrides.systemColors)), m_clipboard(overrides.clipboard)
{
    if (!m_ui) throw Error(QStringLiteral("uiServices not initialized"));
    m_networkLog = std::make_unique<NetworkLogNotifier>(*m_time);
    if (overrides.persistence) m_network = std::make_unique<Network>(*this, *overrides.persistence);
}

StateContainer::~StateContainer() = default;

StateContainer::Network& StateContainer::network()
{
    if (!m_network) throw Error(QStringLiteral("persistenceProvider not initialized"));
    return *m_network;
}

PreferencesStore& StateContainer::persistence()
{
    return network().persistence;
}
AppSettingsNotifier& StateContainer::settings()
{
    return network().settings;
}
SecurityContextNotifier& StateContainer::securityContext()
{
    return network().securityContext;
}
PeerFingerprintRegistry& StateContainer::fingerprintRegistry()
{
    return network().registry;
}
PeerHttpClients& StateContainer::httpClients()
{
    return network().clients;
}
NearbyDevicesNotifier& StateContainer::nearbyDevices()
{
    return *network().nearbyDevicesPtr;
}
FavoritesNotifier& StateContainer::favorites()
{
    return network().favorites;
}
TransferProgressNotifier& StateContainer::transferProgress()
{
    return network().transferProgress;
}
MdnsService& StateContainer::mdns()
{
    return *network().mdns;
}
ClipboardStateNotifier& StateContainer::clipboardState()
{
    return network().clipboardState;
}
ClipboardHistoryNotifier& StateContainer::history()
{
    return network().history;
}
ClipboardEntryCopier& StateContainer::entryCopier()
{
    return network().entryCopier;
}
SendSessionsNotifier& StateContainer::sendSessions()
{
    return *network().sendSessions;
}
NetworkNotifier& StateContainer::networkState()
{
    return *network().networkState;
}
NearbyDevicesMulticast& StateContainer::nearbyMulticast()
{
    return *network().nearbyMulticast;
}
DiscoveryController& StateContainer::discoveryController()
{
    return *network().discoveryController;
}
ServerNotifier& StateContainer::server()
{
    return *network().server;
}
DiscoveryClient& StateContainer::discoveryClient()
{
    return *network().discoveryClient;
}
ClipboardImageCropper& StateContainer::imageCropper()
{
    return *network().imageCropper;
}

const std::optional<SystemColors>& StateContainer::systemColors() const
{
    if (!m_systemColors) throw Error(QStringLiteral("not initialized"));
    return *m_systemColors;
}

SystemClipboard& StateContainer::systemClipboard()
{
    return network().systemClipboard;
}

ShellBridge& StateContainer::shellBridge()
{
    return network().shell;
}

ClipboardAccess& StateContainer::clipboard()
{
    if (!m_clipboard) throw Error(QStringLiteral("clipboard not initialized"));
    return *m_clipboard;
}

} // namespace loomtide
