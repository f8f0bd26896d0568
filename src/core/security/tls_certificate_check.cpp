/*
 * Judges a peer's certificate by its fingerprint, against the request's own expectation if there
 * is one and otherwise against the registry.
 */
#include "core/security/tls_certificate_check.h"

#include "core/security/security_context.h"

namespace loomtide {

bool tlsCertificateCheck(PeerFingerprintRegistry& registry, const QByteArray& certificateDer, const QString& host,
                         int port, const std::optional<QString>& expectedFingerprint)
{
    const QString fingerprint = derFingerprint(certificateDer);
    // Recording comes before the decision, so observed() also reports a fingerprint that is then
    // refused.
    registry.record(host, port, fingerprint);
    // Only the expected text needs lowering, since derFingerprint() already yields lower case.
    if (expectedFingerprint) return fingerprint == expectedFingerprint->toLower();
    return registry.verify(host, port, fingerprint);
}

// A null certificate is refused before anything is recorded, so the address keeps its earlier
// observed fingerprint.
bool tlsCertificateCheck(PeerFingerprintRegistry& registry, const QSslCertificate& certificate, const QString& host,
                         int port, const std::optional<QString>& expectedFingerprint)
{
    // No certificate at all cannot identify anyone.
    if (certificate.isNull()) return false;
    return tlsCertificateCheck(registry, certificate.toDer(), host, port, expectedFingerprint);
}

} // namespace loomtide
