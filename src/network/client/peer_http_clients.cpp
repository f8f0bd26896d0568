/*
 * Builds the HTTP clients that talk to peers, the URLs they request and the text shown when a
 * request fails. The three clients of createPeerHttpClients share one TLS identity and one
 * fingerprint registry and differ in their limits and decompression. Each is made through
 * createTlsHttpClient, which joins the TLS configuration to the registry's certificate check. URLs
 * start from peerBaseUrl, which admits canonical IPv4 addresses only, and both error describers
 * share describeWith.
 */
#include "network/client/peer_http_clients.h"

#include "core/security/security_context.h"
#include "core/security/tls_certificate_check.h"
#include "core/util/peer_name.h"
#include "network/discovery/network_addresses.h"

#include <QSslKey>
#include <functional>

namespace loomtide {

namespace {
// Filled in by createPeerHttpClient only; createTlsHttpClient passes its options on as they come.
constexpr Millis kDefaultIdleTimeout{15'000};
} // namespace

QSslConfiguration clientTlsConfiguration(const StoredSecurityContext& context)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(
        QSslCertificate::fromData(toCertificatePem(context.certificate).toLatin1(), QSsl::Pem));
    // The key is read as RSA; a PEM key of another algorithm would give a null QSslKey, and so no
    // usable client identity.
    tls.setPrivateKey(QSslKey(toPrivateKeyPem(context.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    // An empty list drops the system's roots that the default configuration brings, so no public
    // authority can vouch for a peer.
    tls.setCaCertificates({});
    return tls;
}

CertificateCheck registryCertificateCheck(PeerFingerprintRegistry& registry)
{
    // The registry is captured by reference, so it must outlive every client that holds this
    // check.
    return [&registry](const QSslCertificate& certificate, const QString& host, quint16 port,
                       const std::optional<QString>& expected) {
        return tlsCertificateCheck(registry, certificate, host, port, expected);
    };
}

std::shared_ptr<HttpClient> createTlsHttpClient(const StoredSecurityContext& context, PeerFingerprintRegistry& registry,
                                                HttpClientOptions options, TimeSource& time)
{
    return std::make_shared<HttpClient>(std::move(options), clientTlsConfiguration(context),
                                        registryCertificateCheck(registry), time);
}

std::shared_ptr<HttpClient> createPeerHttpClient(const StoredSecurityContext& context,
                                                 PeerFingerprintRegistry& registry, Millis connectTimeout,
                                                 std::optional<Millis> receiveTimeout,
                                                 std::optional<Millis> sendTimeout, std::optional<Millis> idleTimeout,
                                                 bool autoDecompress, TimeSource& time)
{
    HttpClientOptions options;
    options.connectTimeout = connectTimeout;
    options.sendTimeout = sendTimeout.value_or(connectTimeout);
    // Stays optional, unlike the send and idle limits: nullopt reaches the client as no receive
    // limit.
    options.receiveTimeout = receiveTimeout;
    options.idleTimeout = idleTimeout.value_or(kDefaultIdleTimeout);
    options.autoDecompress = autoDecompress;
    return createTlsHttpClient(context, registry, options, time);
}

PeerHttpClients createPeerHttpClients(const StoredSecurityContext& context, PeerFingerprintRegistry& registry,
                                      TimeSource& time)
{
    using std::chrono::seconds;
    PeerHttpClients clients;
    // Its answers are small: 2 s from the request's last byte to the answer's last byte, so a peer
    // (or a stranger named by one) cannot hold a connection open by answering slowly.
    HttpClientOptions shortOptions;
    shortOptions.connectTimeout = seconds(2);
    shortOptions.sendTimeout = seconds(2);
    shortOptions.receiveTimeout = seconds(2);
    shortOptions.receiveTimeoutIsDeadline = true;
    shortOptions.idleTimeout = seconds(15);
    clients.shortClient = createTlsHttpClient(context, registry, shortOptions, time);
    // The limits go in the order connect, receive, send, idle.
    clients.longClient =
        createPeerHttpClient(context, registry, kNoLimit, std::nullopt, kNoLimit, seconds(15), true, time);
    // The send limit is given outright because leaving it out would fall back to the 10 s connect
    // limit and cut off long uploads.
    clients.uploadClient =
        createPeerHttpClient(context, registry, seconds(10), seconds(120), kNoLimit, seconds(30), false, time);
    return clients;
}

QString peerBaseUrl(ApiRoute route, const QString& ip, int port)
{
    // The URL parser reads "010.8.8.8" as octal and short forms as whole numbers: only the
    // canonical dotted form names the address that was checked.
    const std::optional<QString> address = canonicalIpv4(ip);
    if (!address) throw Error(QStringLiteral("Not an IPv4 address: %1").arg(ip));
    return QStringLiteral("https://") + *address + QLatin1Char(':') + QString::number(port) + apiRoutePath(route);
}

QString peerUrl(ApiRoute route, const QString& ip, int port, const QueryItems& queryParameters)
{
    QString url = peerBaseUrl(route, ip, port);
    if (queryParameters.isEmpty()) return url;
    QStringList pairs;
    // Keys and values are encoded apart from the separators, so a value "a&b=c" becomes
    // "a%26b%3Dc" and stays one value.
    for (const auto& [key, value] : queryParameters)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    return url + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

namespace {
// peerText is applied to the code and the message, the parts a peer words itself; the status is a
// number and goes in directly.
QString describeWith(const std::exception& error, const std::function<QString(const QString&)>& peerText)
{
    const auto* httpError = dynamic_cast<const HttpRequestError*>(&error);
    if (!httpError || !httpError->answer()) return errorText(error);
    const HttpAnswer& answer = *httpError->answer();
    // The whole body is the message unless the JSON below offers a better one.
    QString message = answer.text();
    std::optional<QString> code;
    if (answer.json && answer.json->is_object()) {
        const auto found = answer.json->find("message");
        // The type is tested first because get<std::string>() throws on a number or null.
        if (found != answer.json->end() && found->is_string()) {
            message = QString::fromStdString(found->get<std::string>());
            // The code is looked up only beside a usable message: {"code":"X"} alone leaves the
            // whole body as the message, with no code in the brackets.
            const auto foundCode = answer.json->find("code");
            if (foundCode != answer.json->end() && foundCode->is_string())
                code = QString::fromStdString(foundCode->get<std::string>());
        }
    }
    const QString status = QString::number(answer.status);
    // Joining with + keeps a "%1" in the peer's text literal, where chained arg() calls would
    // replace it.
    if (code)
        return QStringLiteral("[") + status + QLatin1Char('/') + peerText(*code) + QStringLiteral("] ") +
               peerText(message);
    return QStringLiteral("[") + status + QStringLiteral("] ") + peerText(message);
}
} // namespace

QString describeRequestError(const std::exception& error)
{
    return describeWith(error, [](const QString& text) { return text; });
}

QString describeRequestErrorForDisplay(const std::exception& error)
{
    // Code and message pass through separately, so cutting one never eats the brackets or the
    // other.
    return describeWith(error, peerNameForDisplay);
}

} // namespace loomtide
