/*
 * Builds one device's server inside the test process and gives tests the means to call it over
 * HTTPS on 127.0.0.1. Neighbours that would reach other devices or the user's desktop are replaced
 * by doubles that record the request or answer with nothing, while the server, the stores and the
 * notifiers are the real classes. A test makes a ServerFixture with an identity, calls start(),
 * sends requests to port() with call() or startCall(), and then reads the answer, server.state()
 * and the recorded lists. Tasks are driven through runTask, so test bodies stay synchronous.
 */
#pragma once

#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/clipboard/system_clipboard.h"
#include "core/model/favorite_device.h"
#include "core/model/stored_security_context.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context.h"
#include "core/security/tls_certificate_check.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/locale_applier.h"
#include "core/store/preferences_store.h"
#include "core/util/linux_shell_bridge.h"
#include "core/util/network_log_notifier.h"
#include "harness/recording_ui_services.h"
#include "network/discovery/active_send_sessions.h"
#include "network/discovery/discovery_requests.h"
#include "network/discovery/mdns_service.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/http/http_client.h"
#include "network/pairing/favorites_notifier.h"
#include "network/server/claimed_identity.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"

#include "free_port.h"
#include "run_task.h"

#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

namespace loomtide::test {

// Key generation is slow: each identity is made once per test binary.
inline const StoredSecurityContext& identity(int which)
{
    // The function is inline, so all test sources in a binary share this one map. A std::map does
    // not move its elements on insertion, so a reference handed out for identity(1) stays valid
    // when identity(2) is made later.
    static std::map<int, StoredSecurityContext> made;
    auto it = made.find(which);
    if (it == made.end()) it = made.emplace(which, createSecurityContext()).first;
    return it->second;
}

// Borrows the server's TLS setup for a client, so that the client presents the certificate of id
// and the other side can recognise it by that certificate.
inline QSslConfiguration clientTlsWith(const StoredSecurityContext& id)
{
    return serverTlsConfiguration(toCertificatePem(id.certificate), toPrivateKeyPem(id.privateKey));
}

// Each call is noted and completes at once, without touching the network. The list keeps the call
// order, so a test can compare a whole start or stop sequence with one expected list.
class RecordingMdns final : public MdnsService {
public:
    QStringList calls;
    QCoro::Task<> advertise(int port) override
    {
        calls << QStringLiteral("advertise %1").arg(port);
        co_return;
    }
    QCoro::Task<> browse() override
    {
        calls << QStringLiteral("browse");
        co_return;
    }
    QCoro::Task<> stopAdvertising() override
    {
        calls << QStringLiteral("stopAdvertising");
        co_return;
    }
    QCoro::Task<> stopBrowsing() override
    {
        calls << QStringLiteral("stopBrowsing");
        co_return;
    }
};

// Nobody answers: the server tests do not probe peers.
class SilentDiscovery final : public DiscoveryRequests {
public:
    // An empty answer stands for a peer that did not respond, so code asking for a device has to
    // go on without one.
    QCoro::Task<std::optional<Device>> requestInfo(bool, QString, int, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString>, QString, int) override
    {
        co_return std::nullopt;
    }
};

// The real registry, with announced peers recorded instead of requested.
class RecordingNearbyDevices final : public NearbyDevicesNotifier {
public:
    using NearbyDevicesNotifier::NearbyDevicesNotifier;

    // The defaulted comparison covers all three fields, so one EXPECT_EQ checks address, port and
    // fingerprint together.
    struct Announced {
        QString ip;
        int port;
        std::optional<QString> fingerprint;
        bool operator==(const Announced&) const = default;
    };
    std::vector<Announced> announced;
    // The base class is deliberately not called: the peer is noted as passed in and no request
    // goes out to it.
    QCoro::Task<> addAnnouncedPeer(QString ip, int port, std::optional<QString> fingerprint) override
    {
        announced.push_back({ip, port, fingerprint});
        co_return;
    }
    // Changes a copy of the current state and sets it as a whole, so the other fields keep their
    // values. Routes read the flag through the same state, so the next request sees the change.
    void setDiscoverable(bool on)
    {
        NearbyDevicesState next = state();
        next.discoverable = on;
        setState(next);
    }
};

// Lets a preferences store run its locale steps without changing the language of the test process.
class NoLocaleChanges final : public LocaleApplier {
public:
    QCoro::Task<> followDeviceLocale() override { co_return; }
    QCoro::Task<> setLocaleFromTag(const QString&) override { co_return; }
    QCoro::Task<> setLocale(std::optional<AppLocale>) override { co_return; }
};

// Fixed texts keep expected messages independent of any translation.
struct EnglishMessageTexts final : ClipboardMessageTexts {
    QString copiedToClipboard() const override { return QStringLiteral("Copied to clipboard"); }
    QString clipboardCleared() const override { return QStringLiteral("Clipboard cleared"); }
};

// A preferences store in a folder of its own, with this identity.
inline std::unique_ptr<PreferencesStore> openStore(LocaleApplier& locale, const QString& folder,
                                                   const StoredSecurityContext& id)
{
    // Host name and identity come from callbacks that return fixed values, so opening the store
    // neither depends on the machine nor generates a key. The identity is captured by value, so
    // the callback does not rely on the caller's reference.
    PreferencesStore::OpenOptions options;
    options.folder = folder;
    options.computerName = [] { return QStringLiteral("test-host"); };
    options.createContext = [id] { return id; };
    return runTask(PreferencesStore::open(locale, options));
}

// A copy request sent back to a peer, as the server asked for it.
struct SentClipboard {
    // The four values are the arguments of the server's send callback, in the same order. They are
    // moved in there, so an entry stays valid after the call has ended.
    ClipboardState clipboard;
    FavoriteDevice favorite;
    Device target;
    QString copyId;
};

// One device's server with every neighbour it talks to, on 127.0.0.1.
struct ServerFixture {
    // Members are built in the order of their declaration below, whatever the order of this list:
    // dataDir and locale come before store, and server comes last. Several callbacks capture this
    // and read members declared later, such as server.state() inside nearby, so they must not run
    // before construction is complete. For the same reason a fixture has to stay at its address.
    // The clock is held by reference and must outlive the fixture.
    explicit ServerFixture(const StoredSecurityContext& id, TimeSource& clock = systemTime(),
                           std::vector<FavoriteDevice> favoritesStored = {})
        : own(id), time(clock), log(clock), store(openStore(locale, dataDir.path(), id)), appSettings(*store),
          systemClipboard(clipboardAccess, ui, texts), shell(clipboardAccess),
          copier(*store, systemClipboard, shell, ui), history(*store, appSettings),
          nearby(NearbyDevicesServices{clock, log, silentDiscovery, favorites, noSendSessions,
                                       [this] { return server.state(); }}),
          registry(clock), favorites(std::move(favoritesStored),
                                     [this](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
                                         // Saving favorites means appending the complete list
                                         // here, so a test can see both how often it was saved and
                                         // what each save held.
                                         persisted.push_back(std::move(list));
                                         co_return;
                                     }),
          backClient(
              shortClientOptions(), clientTlsWith(id),
              [this](const QSslCertificate& certificate, const QString& host, quint16 port,
                     const std::optional<QString>& expected) {
                  // The client that calls back to peers checks their certificates against the
                  // fixture's own registry. What a test puts into registry therefore decides which
                  // peers this client accepts.
                  return tlsCertificateCheck(registry, certificate, host, port, expected);
              },
              clock),
          claims(backClient),
          server(ServerNotifierServices{
              ServerServices{clock, log, ui, nearby, favorites, progress, claims,
                             [] {
                                 // These values appear in the server's own description, so an
                                 // expected answer has to name the same device type and model.
                                 return LocalDeviceInfo{DeviceType::linux, QStringLiteral("Linux")};
                             },
                             [this] { return appSettings.state(); }, [this] { return store->historyDirectory(); },
                             [this] { return clipboardState; }, history, copier, registry, backClient,
                             [this](ClipboardState c, FavoriteDevice f, Device t, QString id) -> QCoro::Task<> {
                                 // Nothing is sent. The request to send a clipboard is kept for
                                 // the test to inspect and counts as done immediately.
                                 sentClipboards.push_back({std::move(c), std::move(f), std::move(t), std::move(id)});
                                 co_return;
                             },
                             probes},
              mdns, [this] { return settings; }, [this] { return own; },
              []() -> QCoro::Task<QString> { co_return QStringLiteral("Fallback Name"); }})
    {}

    // Bounds each phase of a call back to a peer to two seconds, so a test with an absent or
    // silent peer ends soon.
    static HttpClientOptions shortClientOptions()
    {
        HttpClientOptions options;
        options.connectTimeout = Millis(2000);
        options.sendTimeout = Millis(2000);
        options.receiveTimeout = Millis(2000);
        return options;
    }

    // Waits until the start has finished. The result is empty if the server was already running,
    // and a failed start throws, so tests should check the result before using the state.
    std::optional<ServerState> start(const QString& alias = QStringLiteral("Desk"), int port = 0)
    {
        // Zero asks for a free port chosen here, so the server is handed a real number and tests
        // need not agree on one.
        if (port == 0) port = freePort();
        return runTask(server.start(alias, port));
    }
    // Zero while the server is stopped, so a request built from it before start() cannot reach the
    // server.
    int port() const { return server.state() ? server.state()->port : 0; }
    QStringList logLines() const
    {
        QStringList lines;
        for (const auto& entry : log.state())
            lines << entry.log;
        return lines;
    }

    // Handed to the server through a callback, which makes it the identity whose certificateHash
    // tests use as the device's own fingerprint.
    StoredSecurityContext own;
    TimeSource& time;
    NetworkLogNotifier log;
    RecordingUiServices ui;
    QTemporaryDir dataDir;
    NoLocaleChanges locale;
    std::unique_ptr<PreferencesStore> store;
    AppSettingsNotifier appSettings;
    MemoryClipboardAccess clipboardAccess;
    EnglishMessageTexts texts;
    SystemClipboard systemClipboard;
    LinuxShellBridge shell;
    ClipboardEntryCopier copier;
    ClipboardHistoryNotifier history;
    // What the copy route finds on this device's clipboard.
    ClipboardState clipboardState;
    // Filled by the send callback given to the server, oldest request first.
    std::vector<SentClipboard> sentClipboards;
    SilentDiscovery silentDiscovery;
    NoActiveSendSessions noSendSessions;
    RecordingNearbyDevices nearby;
    PeerFingerprintRegistry registry;
    // Declared before favorites, whose save callback appends to it, so the list exists for as long
    // as favorites does.
    std::vector<std::vector<FavoriteDevice>> persisted;
    FavoritesNotifier favorites;
    TransferProgressNotifier progress;
    HttpClient backClient;
    ClaimedIdentity claims;
    // The stranger probes' bound, for discovery beside the server to share.
    std::shared_ptr<ProbeLimiter> probes = std::make_shared<ProbeLimiter>();
    RecordingMdns mdns;
    // Read through a callback at the time of need, so a test can replace it and then call
    // restart(). With the last value false, a restart stops mDNS and does not start it again.
    ServerSettings settings{QStringLiteral("Desk"), 41282, true};
    // Must stay the last member: it refers to nearly all the others, and being last means it is
    // built after them and destroyed before them.
    ServerNotifier server;
};

struct Answer {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;
};

// A request to 127.0.0.1:port; error statuses come back as answers. Without an identity the client
// presents no certificate.
inline QCoro::Task<Answer> callAsync(TimeSource& time, int port, QByteArray method, QString pathAndQuery,
                                     QByteArray body = {}, std::optional<StoredSecurityContext> identity = std::nullopt,
                                     std::optional<HttpBodyStream> stream = std::nullopt)
{
    // The client lives in the coroutine's frame until the request has ended. The arguments are
    // taken by value for the same reason: startCall returns while the request is still running,
    // and references to its caller's temporaries would dangle. Any server certificate is accepted,
    // because test identities sign their own.
    HttpClient client(HttpClientOptions{},
                      identity ? clientTlsWith(*identity) : QSslConfiguration::defaultConfiguration(),
                      acceptAnyCertificate(), time);
    HttpClientRequest request;
    request.method = method;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(pathAndQuery));
    request.body = body;
    request.stream = std::move(stream);
    // A request without a body or stream, such as a GET, carries no content type.
    if (!body.isEmpty() || request.stream)
        request.headers.push_back({QByteArray("content-type"), QByteArray("application/json")});
    try {
        HttpAnswer answer = co_await client.send(std::move(request));
        co_return Answer{answer.status, answer.body, answer.headers};
    } catch (const HttpRequestError& e) {
        // An exception without an answer means that no HTTP response arrived, for example because
        // the server is stopped. It is passed on, so a test can tell that apart from an error
        // status.
        if (!e.answer()) throw;
        co_return Answer{e.answer()->status, e.answer()->body, e.answer()->headers};
    }
}

// Blocks the test until the answer is there. Use startCall when the test has to act while the
// request is still open.
inline Answer call(TimeSource& time, int port, const QByteArray& method, const QString& pathAndQuery,
                   const QByteArray& body = {}, const std::optional<StoredSecurityContext>& identity = std::nullopt,
                   std::optional<HttpBodyStream> stream = std::nullopt)
{
    return runTask(callAsync(time, port, method, pathAndQuery, body, identity, std::move(stream)));
}

// A request left running; answer is set once it ends.
struct RunningCall {
    // Both fields are empty while the request runs; afterwards exactly one is set. An error status
    // such as 403 counts as an answer, not as a failure.
    std::optional<Answer> answer;
    std::optional<QString> failure;
};

inline std::shared_ptr<RunningCall> startCall(TimeSource& time, int port, const QString& path, const QByteArray& body,
                                              const std::optional<StoredSecurityContext>& identity)
{
    // Shared between the caller and the detached task, so the result can still be written if the
    // caller has already dropped its pointer.
    auto running = std::make_shared<RunningCall>();
    // The lambda captures nothing and takes its data as parameters, which are kept in the
    // coroutine's frame. Captures would live in the temporary lambda object, which is gone after
    // this statement while the coroutine goes on.
    startDetached(
        [](std::shared_ptr<RunningCall> r, QCoro::Task<Answer> task) -> QCoro::Task<> {
            try {
                Answer answer = co_await std::move(task);
                r->answer = answer;
            } catch (const std::exception& e) {
                // Caught here because nobody awaits a detached task; the test finds the error text
                // in the result instead.
                r->failure = errorText(e);
            }
        }(running, callAsync(time, port, "POST", path, body, identity)),
        QStringLiteral("test call"));
    return running;
}

} // namespace loomtide::test
