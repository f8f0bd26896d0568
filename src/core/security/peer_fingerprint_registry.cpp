/*
 * Keeps two tables by address: the fingerprint last seen there, and those expected there with
 * their end times. record() fills the first, expect() the second, and verify() judges a presented
 * fingerprint by the second alone. Fingerprints are lowered on entry and on lookup, so case does
 * not matter.
 */
#include "core/security/peer_fingerprint_registry.h"

namespace loomtide {

QString peerKey(const QString& host, int port)
{
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

void PeerFingerprintRegistry::expect(const QString& fingerprint, const QString& host, int port)
{
    // Clears out addresses that were expected once but never verified again, which would otherwise
    // pile up.
    purgeExpired();
    // A repeated fingerprint replaces its end time: expected at 1,000 ms and again at 61,000 ms,
    // it lasts until 181,000 ms. A different one is added beside it.
    m_expected[peerKey(host, port)].insert(fingerprint.toLower(), m_time.now() + kExpectationLifetime);
}

std::optional<QString> PeerFingerprintRegistry::observed(const QString& host, int port) const
{
    auto it = m_observed.constFind(peerKey(host, port));
    if (it == m_observed.constEnd()) return std::nullopt;
    return *it;
}

void PeerFingerprintRegistry::record(const QString& host, int port, const QString& fingerprint)
{
    // The whole table goes, not just the oldest entry: with 256 addresses stored, the next record
    // leaves only its own.
    if (m_observed.size() >= kMaxObserved) m_observed.clear();
    m_observed.insert(peerKey(host, port), fingerprint.toLower());
}

bool PeerFingerprintRegistry::verify(const QString& host, int port, const QString& fingerprint)
{
    const QString key = peerKey(host, port);
    auto entry = m_expected.find(key);
    // An address with no expectation accepts whatever is presented, and so does one whose
    // expectations have all lapsed.
    if (entry == m_expected.end()) return true;
    const Millis now = m_time.now();
    // The comparison is strict, so an expectation still counts at the exact millisecond of its
    // end.
    entry->removeIf([now](const auto& expectation) { return expectation.value() < now; });
    if (!entry->isEmpty()) return entry->contains(fingerprint.toLower());
    m_expected.erase(entry);
    return true;
}

void PeerFingerprintRegistry::purgeExpired()
{
    const Millis now = m_time.now();
    for (auto it = m_expected.begin(); it != m_expected.end();) {
        it->removeIf([now](const auto& expectation) { return expectation.value() < now; });
        // erase() already returns the following entry, so the loop header must not advance as
        // well.
        it = it->isEmpty() ? m_expected.erase(it) : std::next(it);
    }
}

} // namespace loomtide
