#pragma once

#include "core/model/protocol.h"
#include "core/model/server_state.h"
#include "core/model/stored_security_context.h"
#include "core/util/state_notifier.h"
#include "network/http/http_server.h"
#include "network/server/server_controller.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace loomtide {

class MdnsService;

// The bound TLS server inside a ServerState.
class RunningHttpServer final : public ListeningServer {
public:
    explicit RunningHttpServer(std::unique_ptr<HttpServer> server) : m_server(std::move(server)) {}
    HttpServer& server() { return *m_server; }

private:
    std::unique_ptr<HttpServer> m_server;
};

// The settings the server's life reads (deviceName, port and mdnsScan of the settings).
struct ServerSettings {
    QString deviceName;
    int port = kDefaultPort;
    bool mdnsScan = true;
};

// What the server's life reads besides the controller's services.
struct ServerNotifierServices {
    ServerServices controller;
    MdnsService& mdns;
    // Read from the current settings at the moment of use.
    std::function<ServerSettings()> settings;
    std::function<StoredSecurityContext()> securityContext;
    // The alias used when the given one is blank.
    std::function<QCoro::Task<QString>()> defaultDeviceName;
};

// Owns the HTTPS peer server's life: start, stop, restart. Its state is the running server, none
// while stopped. The controller (limits, lock, watchdog) lives as long as the notifier.
class ServerNotifier : public StateNotifier<std::optional<ServerState>>, private ServerStateAccess {
public:
    explicit ServerNotifier(ServerNotifierServices services, QObject* parent = nullptr);
    ~ServerNotifier() override;

    // Start, stop and the restarts run one at a time, in the order asked, so a restart asked
    // during a start follows it.
    // The new state, or none when a server already runs. Fails with the bind or readiness error.
    QCoro::Task<std::optional<ServerState>> start(QString alias, int port);
    QCoro::Task<std::optional<ServerState>> startFromSettings();
    // Never fails on a stopped server.
    QCoro::Task<> stop();
    QCoro::Task<std::optional<ServerState>> restart();
    QCoro::Task<std::optional<ServerState>> restartWith(QString alias, int port);
    void answerPairing(bool answer) { m_controller.answerPairing(answer); }
    // After a peer accepted this device's copy request: its answering paste carries copyId.
    void expectCopy(const QString& copyId) { m_controller.setExpectedCopyId(copyId); }
    // The user gives up the running receive session; nobody waits for it.
    void cancelReceive();

    ServerController& controller() { return m_controller; }
    // The running server's TLS listener, if any.
    HttpServer* httpServer() const;

private:
    ServerState current() const override;
    std::optional<ServerState> currentOrNone() const override { return state(); }
    std::optional<ServerState>
    update(const std::function<std::optional<ServerState>(std::optional<ServerState>)>& fn) override;

    // The steps themselves, run only while holding m_lifecycle.
    QCoro::Task<std::optional<ServerState>> startLocked(QString alias, int port);
    QCoro::Task<> stopLocked();

    ServerNotifierServices m_services;
    ServerController m_controller;
    AsyncMutex m_lifecycle;
    // Last, so it ends first: a start or stop in flight stops at its next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
