#pragma once

#include <QString>

namespace loomtide {

// This device's identity: private key and certificate (base64 PEM bodies on one line) and the
// certificate's fingerprint.
struct StoredSecurityContext {
    QString privateKey;
    QString certificate;
    QString certificateHash;
    bool operator==(const StoredSecurityContext&) const = default;
};

// Never shows the private key: text forms end up in logs.
QString toString(const StoredSecurityContext& context);

} // namespace loomtide
