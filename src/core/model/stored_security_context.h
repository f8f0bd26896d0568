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

}  // namespace loomtide
