#include "node_process.h"
#include "require_test_hosts.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace loomtide::e2e;

namespace {

HostProcess& startNodeWithResponder(TestHosts& hosts, int host, const QTemporaryDir& data, const QString& alias)
{
    return hosts.start(host,
                       {QStringLiteral("sh"), QStringLiteral("-c"), kWithResponder, QStringLiteral("sh"), nodeBinary(),
                        QStringLiteral("--data"), data.path(), QStringLiteral("--alias"), alias,
                        QStringLiteral("--multicast_scan=false")},
                       {QStringLiteral("LOOMTIDE_IN_TEST_NAMESPACE=1")});
}

} // namespace

// mDNS alone (multicast off): B finds A's advertisement, verifies it over HTTPS, and notices when
// A stops advertising.
TEST(MdnsNodeE2e, BrowsedPeerIsVerifiedAndLost)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    QTemporaryDir dataA;
    QTemporaryDir dataB;
    HostProcess& b = startNodeWithResponder(hosts, 2, dataB, QStringLiteral("Node B"));
    ASSERT_FALSE(b.waitForLine(QRegularExpression(QStringLiteral("^ready ")), 30000).isEmpty())
        << b.lines().join('\n').toStdString();
    QElapsedTimer sinceStart;
    sinceStart.start();
    HostProcess& a = startNodeWithResponder(hosts, 1, dataA, QStringLiteral("Node A"));
    ASSERT_FALSE(a.waitForLine(QRegularExpression(QStringLiteral("^ready ")), 30000).isEmpty())
        << a.lines().join('\n').toStdString();

    // The two nodes race: B verifies A, or A's hello reached B first and B uses the known endpoint.
    const QString found =
        b.waitForLine(QRegularExpression(QStringLiteral(
                          "\\[mDNS\\] (Verified|Using known endpoint) Node A at 192\\.168\\.77\\.1:41282")),
                      30000);
    ASSERT_FALSE(found.isEmpty()) << b.lines().join('\n').toStdString();
    std::printf("time from A's start to B listing A by mDNS: %lld ms\n", static_cast<long long>(sinceStart.elapsed()));

    a.send(QStringLiteral("quit"));
    EXPECT_FALSE(b.waitForLine(QStringLiteral("[mDNS] Lost Node A at 192.168.77.1"), 30000).isEmpty())
        << b.lines().join('\n').toStdString();
}
