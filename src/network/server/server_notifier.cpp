/*
 * Runs an HTTPS server's life in coroutines and publishes it as optional state. The public
 * coroutines take m_lifecycle, then call startLocked or stopLocked, which expect it held; a
 * restart keeps one lock over both, so no other start or stop slips between. The notifier may be
 * destroyed while a coroutine waits, so alive is checked after a wait before members are used
 * again. A start binds and probes the server before setting the state; mDNS begins after that and
 * is the first thing a stop ends.
 */
#include "network/server/server_notifier.h"

#include "core/security/security_context.h"
#include "core/util/log.h"
#include "network/discovery/mdns_service.h"
#include "network/server/readiness_probe.h"

namespace loomtide {

namespace {
const Logger& notifierLog()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}
} // namespace

ServerNotifier::ServerNotifier(ServerNotifierServices services, QObject* parent)
    : StateNotifier<std::optional<ServerState>>(std::nullopt, parent), m_services(std::move(services)),
      m_controller(*this, m_services.controller)
{}

ServerNotifier::~ServerNotifier()
{
    // A destructor cannot co_await, so only the listener is closed here, while m_controller and
    // the state still exist.
    if (HttpServer* server = httpServer()) server->close();
}

ServerState ServerNotifier::current() const
{
    if (!state()) throw Error(QStringLiteral("Server is not running"));
    return *state();
}

std::optional<ServerState>
ServerNotifier::update(const std::function<std::optional<ServerState>(std::optional<ServerState>)>& fn)
{
    // fn may return none, which clears the state. m_lifecycle is not taken here.
    setState(fn(state()));
    return state();
}

HttpServer* ServerNotifier::httpServer() const
{
    if (!state()) return nullptr;
    // The state holds only the base type. A null pointer or another ListeningServer both give
    // nullptr.
    auto* running = dynamic_cast<RunningHttpServer*>(state()->httpServer.get());
    return running ? &running->server() : nullptr;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::start(QString alias, int port)
{
    // Taken before the wait for the lock, which the notifier may not outlive.
    const LifetimeRef alive = m_lifetime.ref();
    AsyncMutex::Guard lock = co_await m_lifecycle.lock();
    if (!alive) co_return std::nullopt;
    std::optional<ServerState> started = co_await startLocked(std::move(alias), port);
    co_return started;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::startLocked(QString alias, int port)
{
    const LifetimeRef alive = m_lifetime.ref();
    // Checked under the lock, so a second start that waited for the first sees its server and gets
    // none, not an error.
    if (state()) {
        notifierLog().info(QStringLiteral("Server already running."));
        co_return std::nullopt;
    }
    alias = alias.trimmed();
    if (alias.isEmpty()) {
        QString fallback = co_await m_services.defaultDeviceName();
        if (!alive) co_return std::nullopt;
        alias = fallback;
    }
    // Keeps the quint16 cast below exact: 70000 would wrap to 4464, but becomes kDefaultPort here.
    if (port < 1 || port > 65535) port = kDefaultPort;

    // Read once, so the routes, the TLS setup and the readiness probe all use the same
    // certificate.
    const StoredSecurityContext security = m_services.securityContext();
    m_controller.deleteLeftoverUploads();
    HttpRouter router;
    m_controller.registerRoutes(router, alias, security.certificateHash, port);

    notifierLog().info(QStringLiteral("Starting server..."));
    const QSslConfiguration tls =
        serverTlsConfiguration(toCertificatePem(security.certificate), toPrivateKeyPem(security.privateKey));
    auto server = std::make_unique<HttpServer>(std::move(router), m_services.controller.time);
    server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port), tls);

    // The error is kept rather than handled at once, so that the alive check comes first: a
    // destroyed notifier gives none even when the probe failed.
    std::exception_ptr notReady;
    try {
        co_await awaitHttpsReady(security.certificateHash, port, m_services.controller.time);
    } catch (...) {
        notReady = std::current_exception();
    }
    if (!alive) {
        // The server is still a local here, so closing it needs nothing of the notifier.
        server->close();
        co_return std::nullopt;
    }
    if (notReady) {
        server->close();
        std::rethrow_exception(notReady);
    }

    ServerState next;
    next.httpServer = std::make_shared<RunningHttpServer>(std::move(server));
    next.alias = alias;
    next.port = port;
    notifierLog().info(QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port));
    setState(next);

    // Settings are read again after the waits, so mdnsScan is the present choice. Both tasks are
    // detached: the start returns without waiting for them.
    if (m_services.settings().mdnsScan) {
        startDetached(m_services.mdns.advertise(port), QStringLiteral("mDNS advertising"), notifierLog());
        startDetached(m_services.mdns.browse(), QStringLiteral("mDNS browsing"), notifierLog());
    }
    co_return next;
}

void ServerNotifier::cancelReceive()
{
    // Takes no lifecycle lock, so it need not wait for a start or stop in progress.
    startDetached(m_controller.cancelReceiveSession(), QStringLiteral("Canceling the receive session"), notifierLog());
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::startFromSettings()
{
    const LifetimeRef alive = m_lifetime.ref();
    AsyncMutex::Guard lock = co_await m_lifecycle.lock();
    if (!alive) co_return std::nullopt;
    // Read once the lock is held: the settings of the moment the start runs.
    const ServerSettings settings = m_services.settings();
    // Calls startLocked, not start, which would wait for the lock this coroutine already holds.
    std::optional<ServerState> started = co_await startLocked(settings.deviceName, settings.port);
    co_return started;
}

QCoro::Task<> ServerNotifier::stop()
{
    const LifetimeRef alive = m_lifetime.ref();
    AsyncMutex::Guard lock = co_await m_lifecycle.lock();
    if (!alive) co_return;
    co_await stopLocked();
}

QCoro::Task<> ServerNotifier::stopLocked()
{
    const LifetimeRef alive = m_lifetime.ref();
    notifierLog().info(QStringLiteral("Stopping server..."));
    // Discovery ends first and the receive session is finished while the state still holds its
    // server. The same steps run when no server does.
    co_await m_services.mdns.stopAdvertising();
    if (!alive) co_return;
    co_await m_services.mdns.stopBrowsing();
    if (!alive) co_return;
    co_await m_controller.finishReceiveSession();
    if (!alive) co_return;
    // Must precede setState, because httpServer() finds the server through the state.
    if (HttpServer* server = httpServer()) server->close();
    setState(std::nullopt);
    notifierLog().info(QStringLiteral("Server stopped."));
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restart()
{
    const LifetimeRef alive = m_lifetime.ref();
    AsyncMutex::Guard lock = co_await m_lifecycle.lock();
    if (!alive) co_return std::nullopt;
    co_await stopLocked();
    if (!alive) co_return std::nullopt;
    // Read after the stop, so changes made while it ran count. If the start then fails, the state
    // stays none; the old server is not brought back.
    const ServerSettings settings = m_services.settings();
    std::optional<ServerState> started = co_await startLocked(settings.deviceName, settings.port);
    co_return started;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restartWith(QString alias, int port)
{
    const LifetimeRef alive = m_lifetime.ref();
    AsyncMutex::Guard lock = co_await m_lifecycle.lock();
    if (!alive) co_return std::nullopt;
    co_await stopLocked();
    if (!alive) co_return std::nullopt;
    std::optional<ServerState> started = co_await startLocked(std::move(alias), port);
    co_return started;
}

} // namespace loomtide
