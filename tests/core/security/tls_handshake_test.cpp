/*
 * Runs real TLS handshakes over loopback: a server presents the certificate of a new security
 * context, and the client lets tlsCertificateCheck decide whether the errors it raises are
 * ignored. One registry is passed to every handshake and carries over what earlier connections
 * left in it, so the order of the steps matters.
 */
#include "core/security/security_context.h"
#include "core/security/tls_certificate_check.h"

#include "run_task.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// A loopback TLS server presenting a freshly created identity.
class LoopbackTlsServer {
public:
    explicit LoopbackTlsServer(const StoredSecurityContext& context)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(toCertificatePem(context.certificate).toLatin1(), QSsl::Pem));
        config.setPrivateKey(QSslKey(toPrivateKeyPem(context.privateKey).toLatin1(), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        // Port 0 lets the system pick a free port. If listening fails, serverPort() is 0, which
        // the test asserts against.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return m_server.serverPort(); }

private:
    QSslServer m_server;
};

// Connects and reports whether the handshake completed under the check's verdict.
bool handshake(PeerFingerprintRegistry& registry, int port, const std::optional<QString>& expected)
{
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({}); // peers trust no authority: the check decides
    socket.setSslConfiguration(config);
    const QString host = QStringLiteral("127.0.0.1");
    bool finished = false;
    bool encrypted = false;
    // With no authorities configured the certificate cannot be verified, so this handler runs.
    // ignoreSslErrors() has to be called during the signal, otherwise Qt drops the connection.
    QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError>&) {
        if (tlsCertificateCheck(registry, socket.peerCertificate(), host, port, expected)) socket.ignoreSslErrors();
    });
    QObject::connect(&socket, &QSslSocket::encrypted, [&] {
        encrypted = true;
        finished = true;
    });
    // A refused certificate ends here with encrypted still false.
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, [&] { finished = true; });
    socket.connectToHostEncrypted(host, static_cast<quint16>(port));
    EXPECT_TRUE(test::waitUntil([&] { return finished; }));
    return encrypted;
}

} // namespace

TEST(TlsHandshake, CreatedIdentityIsPinnedOnARealHandshake)
{
    const StoredSecurityContext context = createSecurityContext();
    LoopbackTlsServer server(context);
    ASSERT_GT(server.port(), 0);
    PeerFingerprintRegistry registry;

    EXPECT_TRUE(handshake(registry, server.port(), std::nullopt));
    EXPECT_EQ(registry.observed(QStringLiteral("127.0.0.1"), server.port()), context.certificateHash);

    // The upper-case form must match too: fingerprints compare without regard to case.
    EXPECT_TRUE(handshake(registry, server.port(), context.certificateHash.toUpper()));
    EXPECT_FALSE(handshake(registry, server.port(), QString(40, QLatin1Char('0'))));

    // With no expected value passed, the registry's own expectation decides. observed() still
    // gives the hash the peer presented, not the expected one.
    registry.expect(QString(40, QLatin1Char('1')), QStringLiteral("127.0.0.1"), server.port());
    EXPECT_FALSE(handshake(registry, server.port(), std::nullopt));
    EXPECT_EQ(registry.observed(QStringLiteral("127.0.0.1"), server.port()), context.certificateHash);
}
