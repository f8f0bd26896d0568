#include "core/security/peer_fingerprint_registry.h"
#include "core/security/tls_certificate_check.h"

#include "core/security/security_context.h"
#include "fake_time_source.h"

#include <gtest/gtest.h>

using namespace loomtide;
using loomtide::test::FakeTimeSource;

namespace {

const QString kHost = QStringLiteral("192.168.1.20");
constexpr int kPort = 41282;

// Certificates stand in as arbitrary DER bytes: the check looks at their SHA-1 alone.
const QByteArray kCertA = QByteArrayLiteral("certificate A");
const QByteArray kCertB = QByteArrayLiteral("certificate B");
const QByteArray kCertC = QByteArrayLiteral("certificate C");
const QString kFpA = derFingerprint(kCertA);
const QString kFpB = derFingerprint(kCertB);

} // namespace

TEST(PeerKey, LowerCaseHostColonPort)
{
    EXPECT_EQ(peerKey(QStringLiteral("Host.LAN"), 41282), QStringLiteral("host.lan:41282"));
    EXPECT_EQ(peerKey(kHost, 53317), QStringLiteral("192.168.1.20:53317"));
}

TEST(PeerFingerprintRegistry, ExpectationTable)
{
    struct Step {
        const char* what;
        qint64 advanceMs;
        QByteArray presented;
        bool accepted;
        bool entryRemains;
    };
    struct Case {
        const char* name;
        QStringList expectations;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"no expectation accepts anything", {}, {{"any", 0, kCertC, true, false}}},
        {"upper-case expectation matches",
         {kFpA.toUpper()},
         {{"same", 0, kCertA, true, true}, {"other", 0, kCertB, false, true}}},
        {"still current at 120 s",
         {kFpA},
         {{"other at 120 s", 120'000, kCertB, false, true}, {"expected at 120 s", 0, kCertA, true, true}}},
        {"expired at 121 s", {kFpA}, {{"other at 121 s", 121'000, kCertB, true, false}}},
        {"two fingerprints",
         {kFpA, kFpB},
         {{"first", 0, kCertA, true, true}, {"second", 0, kCertB, true, true}, {"third", 0, kCertC, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimeSource time;
        PeerFingerprintRegistry registry(time);
        for (const QString& fp : c.expectations)
            registry.expect(fp, kHost, kPort);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            time.advance(Millis(step.advanceMs));
            EXPECT_EQ(tlsCertificateCheck(registry, step.presented, kHost, kPort), step.accepted);
            EXPECT_EQ(registry.observed(kHost, kPort), derFingerprint(step.presented));
            EXPECT_EQ(registry.expectedEntries().contains(peerKey(kHost, kPort)), step.entryRemains);
        }
    }
}

TEST(PeerFingerprintRegistry, ExpectRenewsAndPurgesOtherExpiredAddresses)
{
    FakeTimeSource time;
    PeerFingerprintRegistry registry(time);
    registry.expect(kFpA, kHost, kPort);
    registry.expect(kFpA, QStringLiteral("10.0.0.2"), kPort);
    time.advance(Millis(100'000));
    registry.expect(kFpA, kHost, kPort); // renewed: ends 220 s after the start
    time.advance(Millis(21'000));
    registry.expect(kFpB, QStringLiteral("10.0.0.3"), kPort);
    EXPECT_FALSE(registry.expectedEntries().contains(peerKey(QStringLiteral("10.0.0.2"), kPort)));
    EXPECT_FALSE(tlsCertificateCheck(registry, kCertB, kHost, kPort));
    EXPECT_TRUE(tlsCertificateCheck(registry, kCertA, kHost, kPort));
}

TEST(PeerFingerprintRegistry, ObservedIsEmptiedAt256Entries)
{
    FakeTimeSource time;
    PeerFingerprintRegistry registry(time);
    for (int i = 0; i < 256; ++i)
        tlsCertificateCheck(registry, kCertA, QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), kPort);
    EXPECT_EQ(registry.observedEntries().size(), 256);
    tlsCertificateCheck(registry, kCertB, kHost, kPort);
    EXPECT_EQ(registry.observedEntries().size(), 1);
    EXPECT_EQ(registry.observed(kHost, kPort), kFpB);
    EXPECT_EQ(registry.observed(QStringLiteral("10.0.0.0"), kPort), std::nullopt);
}

TEST(TlsCertificateCheck, ARequestsOwnExpectationCannotBeWidened)
{
    struct Case {
        const char* name;
        QStringList registryExpects;
        QString requestExpects;
        QByteArray presented;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"expects A, B presented while A and B are expected", {kFpA, kFpB}, kFpA, kCertB, false},
        {"expects A, B presented while only B is expected", {kFpB}, kFpA, kCertB, false},
        {"expects A, A presented", {kFpA, kFpB}, kFpA, kCertA, true},
        {"expects A in upper case, A presented", {}, kFpA.toUpper(), kCertA, true},
        {"expects A, A presented while only B is expected", {kFpB}, kFpA, kCertA, true},
        {"expects A, C presented with nothing expected", {}, kFpA, kCertC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimeSource time;
        PeerFingerprintRegistry registry(time);
        for (const QString& fp : c.registryExpects)
            registry.expect(fp, kHost, kPort);
        EXPECT_EQ(tlsCertificateCheck(registry, c.presented, kHost, kPort, c.requestExpects), c.accepted);
        EXPECT_EQ(registry.observed(kHost, kPort), derFingerprint(c.presented));
    }
}

TEST(TlsCertificateCheck, NoCertificateIsRefused)
{
    PeerFingerprintRegistry registry;
    EXPECT_FALSE(tlsCertificateCheck(registry, QSslCertificate(), kHost, kPort));
}
