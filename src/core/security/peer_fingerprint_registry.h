#pragma once

#include "core/util/time_source.h"

#include <QHash>
#include <QString>

#include <optional>

namespace loomtide {

// "host:port" with the host in lower case, as in 192.168.1.20:41282.
QString peerKey(const QString& host, int port);

// The TLS fingerprints seen per address and the ones expected there for a while. Touched only on
// the event loop.
class PeerFingerprintRegistry {
public:
    // How long an expectation lasts after its last expect().
    static constexpr Millis kExpectationLifetime{120'000};
    // observed is emptied when it reaches this size, before the next insertion.
    static constexpr int kMaxObserved = 256;

    explicit PeerFingerprintRegistry(TimeSource& time = systemTime()) : m_time(time) {}

    // The next connections to host:port must present this fingerprint (or another one expected
    // there) for the next 120 s.
    void expect(const QString& fingerprint, const QString& host, int port);
    // The fingerprint last presented in a handshake at host:port.
    std::optional<QString> observed(const QString& host, int port) const;

    // Steps of the certificate check.
    void record(const QString& host, int port, const QString& fingerprint);
    bool verify(const QString& host, int port, const QString& fingerprint);
    void purgeExpired();

    const QHash<QString, QString>& observedEntries() const { return m_observed; }
    // peerKey -> (fingerprint -> end of the expectation on the monotonic clock).
    const QHash<QString, QHash<QString, Millis>>& expectedEntries() const { return m_expected; }

private:
    TimeSource& m_time;
    QHash<QString, QString> m_observed;
    QHash<QString, QHash<QString, Millis>> m_expected;
};

} // namespace loomtide
