/*
 * Asks a peer who it is and returns it as a Device only when the fingerprints agree. requestInfo
 * and sendHello follow the same path: check the address, register the expected fingerprint, send
 * through the short client, then pass the answer to verified(). Failures of the request or its
 * decoding come back as nullopt rather than as exceptions. isLocalServerAlive uses the same client
 * to probe this device's own server.
 */
#include "network/discovery/discovery_client.h"

#include "core/model/api_route.h"
#include "core/model/json_codec.h"
#include "core/model/protocol.h"
#include "core/util/error.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/network_addresses.h"

namespace loomtide {

namespace {

// Uses the JSON already parsed with the answer, or else parses the body. Whatever this throws ends
// in the callers' catch, so an unreadable answer counts as no device.
RegisterDto decodeRegisterDto(const HttpAnswer& answer)
{
    if (answer.json) return RegisterDto::fromJson(*answer.json);
    return RegisterDto::fromJson(parseJsonText(answer.body, "RegisterDto"));
}

QByteArray jsonBody(const RegisterDto& dto)
{
    return QByteArray::fromStdString(dto.toJson().dump());
}

} // namespace

DiscoveryClient::DiscoveryClient(DiscoveryClientServices services) : m_services(std::move(services))
{}

// The parameters are taken by value because the coroutine reads them again after co_await, when a
// caller's references might be gone.
QCoro::Task<std::optional<Device>> DiscoveryClient::requestInfo(bool announce, QString ip, int port,
                                                                std::optional<QString> expectedFingerprint)
{
    // Checked first: nothing is noted under an address in any other form than the canonical one.
    if (!canonicalIpv4(ip)) co_return std::nullopt;
    try {
        // Must come before the send, since the registry is consulted while the TLS connection is
        // set up.
        if (expectedFingerprint) m_services.registry.expect(*expectedFingerprint, ip, port);
        QueryItems query{{QStringLiteral("deviceId"), m_services.fingerprint}};
        if (announce) {
            query.append({QStringLiteral("announce"), QStringLiteral("true")});
            const std::optional<ServerState> server = m_services.server();
            // The port is sent only while the server runs: with a server on 8080 the query ends in
            // "&announce=true&port=8080", without one in "&announce=true".
            if (server) query.append({QStringLiteral("port"), QString::number(server->port)});
        }
        HttpClientRequest request;
        request.method = "GET";
        request.url = QUrl(peerUrl(ApiRoute::info, ip, port, query));
        HttpAnswer answer = co_await m_services.shortClient->send(std::move(request));
        // Stays inside the try because decoding the answer can throw.
        co_return verified(answer, ip, port, expectedFingerprint);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Device>> DiscoveryClient::sendHello(std::optional<QString> expectedFingerprint, QString ip,
                                                              int port)
{
    if (!canonicalIpv4(ip)) co_return std::nullopt;
    // Built before the try so that the catch can name the target too.
    const QString target = ip + QLatin1Char(':') + QString::number(port);
    try {
        if (expectedFingerprint) m_services.registry.expect(*expectedFingerprint, ip, port);
        m_services.networkLog.add(QStringLiteral("[TCP] Sending /HELLO to ") + target);
        HttpClientRequest request;
        request.method = "POST";
        request.url = QUrl(peerBaseUrl(ApiRoute::hello, ip, port));
        request.headers.push_back({QByteArray("content-type"), QByteArray("application/json")});
        request.body = jsonBody(ownRegisterDto());
        HttpAnswer answer = co_await m_services.shortClient->send(std::move(request));
        co_return verified(answer, ip, port, expectedFingerprint);
    } catch (const std::exception& e) {
        m_services.networkLog.add(QStringLiteral("[TCP] Failed /HELLO to ") + target + QStringLiteral(": ") +
                                  errorText(e));
        co_return std::nullopt;
    }
}

// Requests info from loopback under this device's own fingerprint. Only status 412 counts as
// alive; a 200 gives false, as does no answer.
QCoro::Task<bool> DiscoveryClient::isLocalServerAlive(int port)
{
    HttpClientRequest request;
    request.method = "GET";
    request.url = QUrl(peerUrl(ApiRoute::info, QStringLiteral("127.0.0.1"), port,
                               {{QStringLiteral("deviceId"), m_services.fingerprint}}));
    try {
        HttpAnswer answer = co_await m_services.shortClient->send(std::move(request));
        co_return answer.status == 412;
    } catch (const HttpRequestError& e) {
        // The client can also report a status as an exception that carries the answer, so 412 is
        // looked for here as well.
        co_return e.answer() && e.answer()->status == 412;
    } catch (const std::exception&) {
        co_return false;
    }
}

RegisterDto DiscoveryClient::ownRegisterDto() const
{
    const std::optional<ServerState> server = m_services.server();
    const DiscoverySettings settings = m_services.settings();
    RegisterDto dto;
    // A running server's alias and port win over the settings, which may have changed since it
    // started: with a server on 9001 and 9000 in the settings, peers are told 9001.
    dto.alias = server ? server->alias : settings.deviceName;
    dto.deviceModel = m_services.localDevice.deviceModel;
    // The platform this build runs on, as the info answer says too.
    dto.deviceType = m_services.localDevice.deviceType;
    dto.fingerprint = m_services.fingerprint;
    dto.port = server ? server->port : settings.port;
    dto.version = QString::fromLatin1(kProtocolVersion);
    return dto;
}

bool DiscoveryClient::checkObservedFingerprint(const QString& ip, int port, const QString& fingerprint)
{
    const std::optional<QString> observed = m_services.registry.observed(ip, port);
    // Only the claimed fingerprint is lowercased, so the registry has to hand out lowercase ones.
    // When nothing was observed at this address there is nothing to contradict the claim, and the
    // result is true.
    if (observed && *observed != fingerprint.toLower()) {
        m_services.networkLog.add(QStringLiteral("[TCP] Certificate fingerprint mismatch from ") + ip +
                                  QStringLiteral(": expected DTO ") + fingerprint + QStringLiteral(", observed TLS ") +
                                  *observed);
        return false;
    }
    return true;
}

// Compares in two steps: the claimed fingerprint with the expected one, if any, then with the one
// seen in TLS. Expected "AB12" and claimed "ab12" match, as case is ignored; an observed "cd34"
// then still rejects the device.
std::optional<Device> DiscoveryClient::verified(const HttpAnswer& answer, const QString& ip, int port,
                                                const std::optional<QString>& expectedFingerprint)
{
    const RegisterDto dto = decodeRegisterDto(answer);
    if (expectedFingerprint && dto.fingerprint.toLower() != expectedFingerprint->toLower()) {
        m_services.networkLog.add(QStringLiteral("[TCP] Device fingerprint mismatch from ") + ip +
                                  QStringLiteral(": expected ") + *expectedFingerprint + QStringLiteral(", got ") +
                                  dto.fingerprint);
        return std::nullopt;
    }
    if (!checkObservedFingerprint(ip, port, dto.fingerprint)) return std::nullopt;
    // The device gets the address and port that were contacted.
    return Device::fromRegisterDto(dto, ip, port);
}

} // namespace loomtide
