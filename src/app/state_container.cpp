/*
 * Builds the object graph behind the program and hands out its pieces by reference. The
 * constructor takes its outside services from the overrides and, if preferences are given, creates
 * Parts: six groups, each built from earlier ones and destroyed in the opposite order. Where an
 * earlier group needs something from a later one, such as the server's state, it gets a callback
 * that looks the object up at the time of the call. Many settings also travel as callbacks, so a
 * change reaches the network code without rebuilding it. Accessors throw when what they need was
 * never supplied.
 */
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
#include "network/discovery/probe_limiter.h"
#include "network/discovery/registry_discovery_targets.h"
#include "network/discovery/wifi_info.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/claimed_identity.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"

namespace loomtide {

// The parts that need the preferences, one per subsystem, made in this order and destroyed in
// reverse. A part reaches a part made after it (the server, the send sessions, the network state)
// only through the accessors below, which answer "none" while that part is not there: while it is
// still to be made, and while it is being torn down.
struct StateContainer::Parts {
    // What the preferences hold: the settings and this device's identity.
    struct Settings {
        // Borrowed, not owned: the store must outlive this container. AppRuntime sees to that by
        // declaring store before container.
        PreferencesStore& persistence;
        AppSettingsNotifier settings;
        SecurityContextNotifier securityContext;

        explicit Settings(PreferencesStore& store)
            : persistence(store), settings(store), securityContext(store.getSecurityContext())
        {}
    };

    // The peers: their pinned fingerprints, the HTTPS clients that check them, the paired devices.
    struct Peers {
        // These members are built from one another, so their order matters: the clients are made
        // with the registry, claimedIdentity with one of the clients. Members are initialised in
        // the order of declaration, whatever the order in the constructor's list, and destroyed in
        // reverse.
        PeerFingerprintRegistry registry;
        PeerHttpClients clients;
        ClaimedIdentity claimedIdentity;
        // One bound for every request back that another device can make this one start.
        std::shared_ptr<ProbeLimiter> probes = std::make_shared<ProbeLimiter>();
        FavoritesNotifier favorites;

        Peers(Parts& parts, TimeSource& time)
            : registry(time), clients(createPeerHttpClients(parts.settings->securityContext.state(), registry, time)),
              claimedIdentity(*clients.shortClient),
              favorites(parts.settings->persistence.getFavoriteDevices(),
                        [&store = parts.settings->persistence](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
                            co_await store.setFavoriteDevices(std::move(list));
                        })
        {}
    };

    // The machine's clipboard, its state, the history and copying an entry back.
    struct Clipboard {
        // Declaration order again carries the dependencies: systemClipboard takes messageTexts,
        // clipboardState and entryCopier take systemClipboard, and entryCopier also takes shell.
        CatalogMessageTexts messageTexts;
        SystemClipboard systemClipboard;
        ClipboardStateNotifier clipboardState;
        LinuxShellBridge shell;
        ClipboardEntryCopier entryCopier;
        ClipboardHistoryNotifier history;
        // Crop on the clipboard card: the result goes onto the clipboard as a bitmap.
        ClipboardImageCropper imageCropper;

        // container.clipboard() throws when no clipboard was supplied, so a container given
        // preferences but no clipboard fails in its constructor and not at first use.
        Clipboard(Parts& parts, StateContainer& container)
            : systemClipboard(container.clipboard(), *container.m_ui, messageTexts),
              clipboardState(systemClipboard, *container.m_time), shell(container.clipboard()),
              entryCopier(parts.settings->persistence, systemClipboard, shell, *container.m_ui),
              history(parts.settings->persistence, parts.settings->settings),
              imageCropper(*container.m_ui, *container.m_time, [this](QByteArray bmp) -> QCoro::Task<> {
                  systemClipboard.writeImageToClipboard(bmp, ClipboardImageFormat::bmp);
                  // The desktop's clipboard watch reads the new image by itself.
                  if (!isDesktop()) co_await clipboardState.refreshClipboard();
              })
        {}
    };

    // Who is around: the local addresses, the devices seen, mDNS, and the client that asks peers.
    struct Neighbourhood {
        // The devices registry is made before the send sessions: it asks them through this.
        struct ActiveSendSessionsForwarder final : ActiveSendSessions {
            Parts& parts;
            explicit ActiveSendSessionsForwarder(Parts& p) : parts(p) {}
            std::set<QString> activeTargets() const override
            {
                // Looked up on each call. Null, before the sessions are made or while they are
                // torn down, becomes an empty set: no device counts as an active target.
                const SendSessionsNotifier* sessions = parts.sendSessions();
                return sessions ? sessions->activeTargets() : std::set<QString>();
            }
        } activeSendSessions;
        std::unique_ptr<DiscoveryClient> discoveryClient;
        std::unique_ptr<NearbyDevicesNotifier> nearbyDevices;
        LinuxWifiInfo wifi;
        NetlinkConnectivityWatcher connectivity;
        std::unique_ptr<NetworkNotifier> networkState;
        std::unique_ptr<MdnsService> mdns;

        Neighbourhood(Parts& parts, StateContainer& container) : activeSendSessions(parts)
        {
            const Settings& settings = *parts.settings;
            discoveryClient = std::make_unique<DiscoveryClient>(DiscoveryClientServices{
                parts.peers->clients.shortClient, parts.peers->registry, *container.m_networkLog,
                container.m_localDeviceInfo, settings.securityContext.state().certificateHash,
                [&parts] { return parts.serverState(); },
                [&settings] {
                    // Read at each call, so a new device name or port is used from the next call
                    // on.
                    const SettingsState& s = settings.settings.state();
                    return DiscoverySettings{s.deviceName, s.port};
                }});
            // This clock is the override for nearby devices when one is given, otherwise the
            // container's own; the other parts use the main clock.
            nearbyDevices = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesServices{
                *container.m_nearbyDevicesTime, *container.m_networkLog, *discoveryClient, parts.peers->favorites,
                activeSendSessions, [&parts] { return parts.serverState(); }, isDesktop()});
            networkState =
                std::make_unique<NetworkNotifier>(parts.clipboard->shell, wifi, connectivity, *container.m_time);
            // The service gets plain pointers to objects that outlive it, nearbyDevices among
            // them, because mdns is declared last and destroyed first. networkState is read
            // through this at call time, so addresses found later are included.
            MdnsServiceDeps mdnsDeps{std::make_unique<DnsSdMdnsBackend>(),
                                     nearbyDevices.get(),
                                     container.m_networkLog.get(),
                                     [&settings] { return settings.settings.state().deviceName; },
                                     [&settings] { return settings.securityContext.state().certificateHash; },
                                     [this] { return networkState->state().localIps; }};
            // The same limiter also goes to the multicast service and the server, so requests set
            // off through all three count against one bound.
            mdnsDeps.probes = parts.peers->probes;
            mdns = std::make_unique<MdnsService>(std::move(mdnsDeps));
        }
    };

    // Pushes and the peer server: progress, the send sessions, and the server that receives.
    struct Transfers {
        TransferProgressNotifier transferProgress;
        std::unique_ptr<SendSessionsNotifier> sendSessions;
        std::unique_ptr<ServerNotifier> server;

        // Send sessions and server refer to each other. The sessions come first and reach the
        // server through this, so their server callbacks may run only once the server is made; the
        // server's callbacks can use the sessions throughout its life, since those are made before
        // it and destroyed after it.
        Transfers(Parts& parts, StateContainer& container)
        {
            Settings& settings = *parts.settings;
            Peers& peers = *parts.peers;
            Clipboard& clipboard = *parts.clipboard;
            Neighbourhood& around = *parts.neighbourhood;
            PreferencesStore& store = settings.persistence;
            const LocalDeviceInfo local = container.m_localDeviceInfo;
            sendSessions = std::make_unique<SendSessionsNotifier>(
                SendSessionsServices{*container.m_ui, *container.m_networkLog, peers.favorites, *around.nearbyDevices,
                                     peers.registry, peers.clients.longClient,
                                     [&parts, &settings, &around, local] {
                                         // ownDevice() is handed the addresses and the server
                                         // state of the moment, not those from construction, when
                                         // no server was running yet.
                                         return ownDevice(around.networkState->state(), parts.serverState(),
                                                          settings.securityContext.state().certificateHash, local);
                                     }},
                SendClipboardServices{*container.m_time, clipboard.history, transferProgress,
                                      [&settings] { return settings.settings.state(); },
                                      [&store] { return store.historyDirectory(); }, peers.clients.shortClient,
                                      peers.clients.uploadClient, isDesktop(), [&parts] { return parts.serverState(); },
                                      [this](const QString& id) { server->expectCopy(id); },
                                      [this] { server->cancelReceive(); },
                                      [&clipboard](ScreenRef context) {
                                          startDetached(clipboard.systemClipboard.editClipboardText(context),
                                                        QStringLiteral("edit clipboard text"));
                                      }});
            server = std::make_unique<ServerNotifier>(ServerNotifierServices{
                ServerServices{
                    *container.m_time, *container.m_networkLog, *container.m_ui, *around.nearbyDevices, peers.favorites,
                    transferProgress, peers.claimedIdentity, [local] { return local; },
                    [&settings] { return settings.settings.state(); }, [&store] { return store.historyDirectory(); },
                    [&clipboard] { return clipboard.clipboardState.state(); }, clipboard.history, clipboard.entryCopier,
                    peers.registry, *peers.clients.shortClient,
                    [this](ClipboardState c, FavoriteDevice f, Device t, QString id) {
                        return sendSessions->sendClipboard(std::move(c), std::move(f), std::move(t), std::move(id));
                    },
                    peers.probes},
                *around.mdns,
                [&settings] {
                    // Taken from the settings at the time of the call, so a changed name, port or
                    // mDNS choice needs no new ServerNotifier.
                    const SettingsState& s = settings.settings.state();
                    return ServerSettings{s.deviceName, s.port, s.mdnsScan};
                },
                [&settings] { return settings.securityContext.state(); },
                []() -> QCoro::Task<QString> {
                    QString name = co_await defaultDeviceName();
                    co_return name;
                }});
            // A receiver's cancel of one of our pushes reaches the send session through the server's route.
            server->controller().setSendSessionCanceler([this](const QString& remote, const QString& ip) {
                return sendSessions->cancelByReceiver(remote, ip);
            });
        }
    };

    // Finding peers: multicast announcements, the scans and what restarts them.
    struct Scanning {
        // Declared in the order of use: nearbyMulticast works on multicast, discoveryTargets on
        // nearbyMulticast, discoveryController on discoveryTargets.
        std::unique_ptr<MulticastService> multicast;
        std::unique_ptr<NearbyDevicesMulticast> nearbyMulticast;
        std::unique_ptr<RegistryDiscoveryTargets> discoveryTargets;
        std::unique_ptr<DiscoveryController> discoveryController;
        // Declared last so that it is destroyed first: its callback uses discoveryController,
        // which must still be there.
        std::unique_ptr<NetworkStateListener> networkStateListener;

        Scanning(Parts& parts, StateContainer& container)
        {
            Settings& settings = *parts.settings;
            Neighbourhood& around = *parts.neighbourhood;
            TimeSource& time = *container.m_time;
            NetworkLogNotifier& log = *container.m_networkLog;
            MulticastServiceDeps multicastDeps{
                time,
                log,
                *around.nearbyDevices,
                [&settings] { return settings.settings.state(); },
                [&parts]() -> std::optional<int> {
                    const std::optional<ServerState> running = parts.serverState();
                    if (!running) return std::nullopt;
                    return running->port;
                },
                [&settings] { return settings.securityContext.state().certificateHash; }};
            multicastDeps.probes = parts.peers->probes;
            multicast = std::make_unique<MulticastService>(std::move(multicastDeps));
            // Whether multicast scanning is switched on and whether the server runs are both asked
            // at call time, so either can change without rebuilding this object.
            nearbyMulticast = std::make_unique<NearbyDevicesMulticast>(
                *multicast, *around.nearbyDevices, [&settings] { return settings.settings.state().multicastScan; },
                [&parts] { return parts.serverState().has_value(); });
            discoveryTargets =
                std::make_unique<RegistryDiscoveryTargets>(*around.nearbyDevices, *nearbyMulticast, isDesktop());
            FavoritesNotifier& favorites = parts.peers->favorites;
            discoveryController = std::make_unique<DiscoveryController>(DiscoveryControllerServices{
                *discoveryTargets, *around.mdns, log, time, [&parts] { return parts.serverState(); },
                [&settings] { return settings.settings.state(); }, [&favorites] { return favorites.state(); },
                [&around] { return around.networkState->legacyScanAddresses(); }, isDesktop()});
            // Every change of the local addresses (not the first value) restarts discovery.
            networkStateListener = std::make_unique<NetworkStateListener>(
                *around.networkState, [this] { return discoveryController->restartDiscovery(); });
        }
    };

    // Separate heap objects, so a part can be absent: a null pointer here is what lets
    // serverState() and sendSessions() answer for a part that is not there. Their addresses also
    // stay fixed, which the this captures and the references between parts rely on.
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Peers> peers;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Neighbourhood> neighbourhood;
    std::unique_ptr<Transfers> transfers;
    std::unique_ptr<Scanning> scanning;

    Parts(StateContainer& container, PreferencesStore& store)
    {
        // Each constructor after this one dereferences pointers set above it, so moving a line up
        // can dereference null. A member is assigned only after make_unique returns: while
        // Transfers is being built, serverState() still answers none.
        settings = std::make_unique<Settings>(store);
        peers = std::make_unique<Peers>(*this, *container.m_time);
        clipboard = std::make_unique<Clipboard>(*this, container);
        neighbourhood = std::make_unique<Neighbourhood>(*this, container);
        transfers = std::make_unique<Transfers>(*this, container);
        scanning = std::make_unique<Scanning>(*this, container);
    }
    // The implicit destructor would keep the same order, but a unique_ptr's own destructor need
    // not clear the pointer first, and a callback could then reach a half-destroyed part.
    ~Parts()
    {
        // reset() lets go of the pointer before it destroys the part, so the accessors answer
        // "none" while a part is torn down.
        scanning.reset();
        // Neighbourhood is still whole at this point, but transfers is already null while its
        // object is destroyed: a lookup of active targets gets the empty set and one of the server
        // state gets none.
        transfers.reset();
        neighbourhood.reset();
        clipboard.reset();
        peers.reset();
        settings.reset();
    }

    // The running server's state; none while it is stopped or while the server is not there.
    std::optional<ServerState> serverState() const
    {
        // transfers is tested first because the server lives in it. The result is a copy, so it
        // shows one moment and does not follow the server.
        return transfers && transfers->server ? transfers->server->state() : std::optional<ServerState>();
    }
    SendSessionsNotifier* sendSessions() const { return transfers ? transfers->sendSessions.get() : nullptr; }
};

// The fallback for m_nearbyDevicesTime reads m_time, so m_time has to be declared first in the
// class; the order of this list does not decide it.
StateContainer::StateContainer(ContainerOverrides overrides)
    : m_time(overrides.time ? overrides.time : &systemTime()),
      m_nearbyDevicesTime(overrides.nearbyDevicesTime ? overrides.nearbyDevicesTime : m_time),
      m_ui(overrides.uiServices), m_launchArguments(std::move(overrides.launchArguments)),
      m_localDeviceInfo(overrides.localDeviceInfo.value_or(platformLocalDeviceInfo())),
      m_systemColors(std::move(overrides.systemColors)), m_clipboard(overrides.clipboard)
{
    // Checked before the parts are built, since they dereference m_ui; m_networkLog is made next
    // for the same reason.
    if (!m_ui) throw Error(QStringLiteral("uiServices not initialized"));
    m_networkLog = std::make_unique<NetworkLogNotifier>(*m_time);
    if (overrides.persistence) m_parts = std::make_unique<Parts>(*this, *overrides.persistence);
}

// Here and not in the header, because destroying m_parts needs the complete Parts defined above.
StateContainer::~StateContainer() = default;

// The single gate to the parts. It also throws while they are being built, because m_parts is set
// only after the Parts constructor returns; the constructors above therefore use the Parts
// reference they are given.
StateContainer::Parts& StateContainer::parts()
{
    if (!m_parts) throw Error(QStringLiteral("persistenceProvider not initialized"));
    return *m_parts;
}

PreferencesStore& StateContainer::persistence()
{
    return parts().settings->persistence;
}
// The references returned here and by the part accessors below are good for as long as the
// container lives; callers must not keep them longer.
AppSettingsNotifier& StateContainer::settings()
{
    return parts().settings->settings;
}
SecurityContextNotifier& StateContainer::securityContext()
{
    return parts().settings->securityContext;
}
PeerFingerprintRegistry& StateContainer::fingerprintRegistry()
{
    return parts().peers->registry;
}
PeerHttpClients& StateContainer::httpClients()
{
    return parts().peers->clients;
}
FavoritesNotifier& StateContainer::favorites()
{
    return parts().peers->favorites;
}
ClipboardStateNotifier& StateContainer::clipboardState()
{
    return parts().clipboard->clipboardState;
}
ClipboardHistoryNotifier& StateContainer::history()
{
    return parts().clipboard->history;
}
ClipboardEntryCopier& StateContainer::entryCopier()
{
    return parts().clipboard->entryCopier;
}
ClipboardImageCropper& StateContainer::imageCropper()
{
    return parts().clipboard->imageCropper;
}
SystemClipboard& StateContainer::systemClipboard()
{
    return parts().clipboard->systemClipboard;
}
// Callers see the interface only; the object behind it is the LinuxShellBridge shared with the
// entry copier and the network state.
ShellBridge& StateContainer::shellBridge()
{
    return parts().clipboard->shell;
}
// Held by unique_ptr, unlike the members returned above, yet not null here: the part's constructor
// fills it before parts() can succeed. The same goes for the dereferences below.
NearbyDevicesNotifier& StateContainer::nearbyDevices()
{
    return *parts().neighbourhood->nearbyDevices;
}
DiscoveryClient& StateContainer::discoveryClient()
{
    return *parts().neighbourhood->discoveryClient;
}
NetworkNotifier& StateContainer::networkState()
{
    return *parts().neighbourhood->networkState;
}
MdnsService& StateContainer::mdns()
{
    return *parts().neighbourhood->mdns;
}
TransferProgressNotifier& StateContainer::transferProgress()
{
    return parts().transfers->transferProgress;
}
SendSessionsNotifier& StateContainer::sendSessions()
{
    return *parts().transfers->sendSessions;
}
ServerNotifier& StateContainer::server()
{
    return *parts().transfers->server;
}
NearbyDevicesMulticast& StateContainer::nearbyMulticast()
{
    return *parts().scanning->nearbyMulticast;
}
DiscoveryController& StateContainer::discoveryController()
{
    return *parts().scanning->discoveryController;
}

const std::optional<SystemColors>& StateContainer::systemColors() const
{
    // Two optionals are nested. The outer one is empty when no override was given, which throws;
    // the inner one is empty when the desktop was asked and offered no colours, which is a normal
    // answer.
    if (!m_systemColors) throw Error(QStringLiteral("not initialized"));
    return *m_systemColors;
}

// Does not go through parts(), since the Clipboard part calls it while the parts are still being
// built.
ClipboardAccess& StateContainer::clipboard()
{
    if (!m_clipboard) throw Error(QStringLiteral("clipboard not initialized"));
    return *m_clipboard;
}

} // namespace loomtide
