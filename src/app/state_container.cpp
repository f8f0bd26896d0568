#include "app/state_container.h"

#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/default_device_name.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "core/util/platform.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/active_send_sessions.h"
#include "network/discovery/discovery_client.h"
#include "network/discovery/mdns_service.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/server/claimed_identity.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"

namespace loomtide {

namespace {
// mDNS stays quiet until the nearby-devices registry can verify what it finds.
class InactiveMdns final : public MdnsService {
public:
    QCoro::Task<> advertise(int) override { co_return; }
    QCoro::Task<> stopAdvertising() override { co_return; }
    QCoro::Task<> browse() override { co_return; }
    QCoro::Task<> stopBrowsing() override { co_return; }
};
} // namespace

// The parts that need the preferences, in the order they are made (and destroyed in reverse).
struct StateContainer::Network {
    PreferencesStore& persistence;
    AppSettingsNotifier settings;
    SecurityContextNotifier securityContext;
    PeerFingerprintRegistry registry;
    PeerHttpClients clients;
    // Until send sessions exist nobody is being sent to.
    NoActiveSendSessions sendSessions;
    std::unique_ptr<NearbyDevicesNotifier> nearbyDevices;
    FavoritesNotifier favorites;
    TransferProgressNotifier transferProgress;
    ClaimedIdentity claimedIdentity;
    std::unique_ptr<MdnsService> mdns = std::make_unique<InactiveMdns>();
    std::unique_ptr<ServerNotifier> server;
    std::unique_ptr<DiscoveryClient> discoveryClient;

    Network(StateContainer& container, PreferencesStore& store)
        : persistence(store), settings(store), securityContext(store.getSecurityContext()), registry(*container.m_time),
          clients(createPeerHttpClients(securityContext.state(), registry, *container.m_time)),
          favorites(store.getFavoriteDevices(),
                    [&store](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
                        co_await store.setFavoriteDevices(std::move(list));
                    }),
          claimedIdentity(*clients.shortClient)
    {
        const LocalDeviceInfo local = container.m_localDeviceInfo;
        discoveryClient = std::make_unique<DiscoveryClient>(
            DiscoveryClientServices{clients.shortClient, registry, *container.m_networkLog, local,
                                    securityContext.state().certificateHash, [this] { return server->state(); },
                                    [this] {
                                        const SettingsState& s = settings.state();
                                        return DiscoverySettings{s.deviceName, s.port};
                                    }});
        nearbyDevices = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesServices{
            *container.m_nearbyDevicesTime, *container.m_networkLog, *discoveryClient, favorites, sendSessions,
            [this] { return server ? server->state() : std::optional<ServerState>(); }, isDesktop()});
        server = std::make_unique<ServerNotifier>(ServerNotifierServices{
            ServerServices{*container.m_time, *container.m_networkLog, *container.m_ui, *nearbyDevices, favorites,
                           transferProgress, claimedIdentity, [local] { return local; }},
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
    }
};

StateContainer::StateContainer(ContainerOverrides overrides)
    : m_time(overrides.time ? overrides.time : &systemTime()),
      m_nearbyDevicesTime(overrides.nearbyDevicesTime ? overrides.nearbyDevicesTime : m_time),
      m_ui(overrides.uiServices), m_launchArguments(std::move(overrides.launchArguments)),
      m_localDeviceInfo(overrides.localDeviceInfo.value_or(platformLocalDeviceInfo())), m_clipboard(overrides.clipboard)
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
    return *network().nearbyDevices;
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
ServerNotifier& StateContainer::server()
{
    return *network().server;
}
DiscoveryClient& StateContainer::discoveryClient()
{
    return *network().discoveryClient;
}

ClipboardAccess& StateContainer::clipboard()
{
    if (!m_clipboard) throw Error(QStringLiteral("clipboard not initialized"));
    return *m_clipboard;
}

} // namespace loomtide
