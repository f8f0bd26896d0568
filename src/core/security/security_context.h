#pragma once

#include "core/model/stored_security_context.h"

#include <QByteArray>
#include <QString>

namespace loomtide {

// The common name of this device's certificate.
inline constexpr const char* kCertificateCommonName = "Loomtide";

// Creates a new identity: an RSA 2048 key (e = 65537) and a self-signed X.509 v3 certificate
// (serial 1, sha256WithRSAEncryption, valid for 15330 days). Blocks while the primes are searched.
// Throws Error when the cryptography library fails.
StoredSecurityContext createSecurityContext();

// The base64 body of a PEM text on one line: armour lines, empty lines and line breaks removed.
QString stripPemArmor(const QString& pem);

// The lower-case hexadecimal SHA-1 of the certificate's DER bytes (40 digits), from a PEM text or
// its bare body. Throws Error when the body is not base64.
QString certificateFingerprint(const QString& certificate);

// The same fingerprint from DER bytes, as the TLS layer supplies them.
QString derFingerprint(const QByteArray& der);

// PEM texts for the TLS layer: a certificate (lines joined by CR LF) and a PKCS#1 RSA private key.
QString toCertificatePem(const QString& body);
QString toPrivateKeyPem(const QString& body);

} // namespace loomtide
