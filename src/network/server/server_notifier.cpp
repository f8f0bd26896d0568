#include "network/server/server_notifier.h"

#include "core/security/security_context.h"
#include "core/util/log.h"
#include "network/discovery/mdns_service.h"
#include "network/server/readiness_probe.h"

namespace loomtide {

namespace {
const Logger& serverLog()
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
    setState(fn(state()));
    return state();
}

HttpServer* ServerNotifier::httpServer() const
{
    if (!state()) return nullptr;
    auto* running = dynamic_cast<RunningHttpServer*>(state()->httpServer.get());
    return running ? &running->server() : nullptr;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::start(QString alias, int port)
{
    if (state()) {
        serverLog().info(QStringLiteral("Server already running."));
        co_return std::nullopt;
    }
    alias = alias.trimmed();
    if (alias.isEmpty()) {
        QString fallback = co_await m_services.defaultDeviceName();
        alias = fallback;
    }
    if (port < 1 || port > 65535) port = kDefaultPort;

    const StoredSecurityContext security = m_services.securityContext();
    m_controller.deleteLeftoverUploads();
    HttpRouter router;
    m_controller.registerRoutes(router, alias, security.certificateHash, port);

    serverLog().info(QStringLiteral("Starting server..."));
    const QSslConfiguration tls =
        serverTlsConfiguration(toCertificatePem(security.certificate), toPrivateKeyPem(security.privateKey));
    auto server = std::make_unique<HttpServer>(std::move(router), m_services.controller.time);
    server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port), tls);

    std::exception_ptr notReady;
    try {
        co_await awaitHttpsReady(security.certificateHash, port, m_services.controller.time);
    } catch (...) {
        notReady = std::current_exception();
    }
    if (notReady) {
        server->close();
        std::rethrow_exception(notReady);
    }

    ServerState next;
    next.httpServer = std::make_shared<RunningHttpServer>(std::move(server));
    next.alias = alias;
    next.port = port;
    serverLog().info(QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port));
    setState(next);

    if (m_services.settings().mdnsScan) {
        startDetached(m_services.mdns.advertise(port), QStringLiteral("mDNS advertising"), serverLog());
        startDetached(m_services.mdns.browse(), QStringLiteral("mDNS browsing"), serverLog());
    }
    co_return next;
}

void ServerNotifier::cancelReceive()
{
    startDetached(m_controller.cancelReceiveSession(), QStringLiteral("Canceling the receive session"), serverLog());
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::startFromSettings()
{
    const ServerSettings settings = m_services.settings();
    std::optional<ServerState> started = co_await start(settings.deviceName, settings.port);
    co_return started;
}

QCoro::Task<> ServerNotifier::stop()
{
    serverLog().info(QStringLiteral("Stopping server..."));
    co_await m_services.mdns.stopAdvertising();
    co_await m_services.mdns.stopBrowsing();
    co_await m_controller.finishReceiveSession();
    if (HttpServer* server = httpServer()) server->close();
    setState(std::nullopt);
    serverLog().info(QStringLiteral("Server stopped."));
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restart()
{
    co_await stop();
    std::optional<ServerState> started = co_await startFromSettings();
    co_return started;
}

QCoro::Task<std::optional<ServerState>> ServerNotifier::restartWith(QString alias, int port)
{
    co_await stop();
    std::optional<ServerState> started = co_await start(std::move(alias), port);
    co_return started;
}

} // namespace loomtide
