#pragma once

#include "core/security/peer_fingerprint_registry.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace loomtide {

// Decides whether a client accepts the certificate a peer presented at host:port. Every handshake
// is recorded as observed. A request that expects a fingerprint accepts only that one (compared in
// lower case), whatever else is expected at the address, so a neighbour's expectation cannot
// widen it; a request without one follows the registry's expectations.
bool tlsCertificateCheck(PeerFingerprintRegistry& registry, const QByteArray& certificateDer, const QString& host,
                         int port, const std::optional<QString>& expectedFingerprint = std::nullopt);

bool tlsCertificateCheck(PeerFingerprintRegistry& registry, const QSslCertificate& certificate, const QString& host,
                         int port, const std::optional<QString>& expectedFingerprint = std::nullopt);

} // namespace loomtide
