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

// A host on the link advertises services whose "ip4" names addresses in forms that a URL parser
// reads otherwise than a decimal check does ("192.168.77.010" is 192.168.77.8 to inet_aton), beside
// one plain address each. The node tries the plain one of every service and never connects to an
// address that only an odd form names. The listener sits beside the node, on addresses of its own
// host that the advertising host's records never name.
TEST(MdnsNodeE2e, OddAddressFormsAreNeverContacted)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    for (const char* address : {"192.168.77.7/24", "192.168.77.8/24", "192.168.77.9/24"})
        ASSERT_EQ(hosts.exec(2, {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
                                 QString::fromLatin1(address), QStringLiteral("dev"), hosts.linkName(2)}),
                  0);
    // Each reads as a private address part by part in decimal, or reaches .8 or .9 under inet_aton.
    const QStringList oddForms{QStringLiteral("192.168.77.010"), QStringLiteral("192.168.77.011"),
                               QStringLiteral("192.168.77.0x8"), QStringLiteral("192.168.19721"),
                               QStringLiteral("3232255240"),     QStringLiteral("0300.0250.0115.011"),
                               QStringLiteral("192.168.77.08")};
    const int basePort = 41300;
    // A listener on every port the services name: it prints the address each connection reached.
    const QString listener = QStringLiteral("import socket,select\n"
                                            "ls=[]\n"
                                            "for p in range(%1,%2):\n"
                                            "    s=socket.socket()\n"
                                            "    s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
                                            "    s.bind(('0.0.0.0',p))\n"
                                            "    s.listen(16)\n"
                                            "    ls.append(s)\n"
                                            "print('listening')\n"
                                            "while True:\n"
                                            "    r,_,_=select.select(ls,[],[])\n"
                                            "    for s in r:\n"
                                            "        c,_=s.accept()\n"
                                            "        print('conn',c.getsockname()[0],c.getsockname()[1])\n"
                                            "        c.close()\n")
                                 .arg(basePort)
                                 .arg(basePort + oddForms.size());
    HostProcess& seen =
        hosts.start(2, {QStringLiteral("python3"), QStringLiteral("-u"), QStringLiteral("-c"), listener});
    ASSERT_FALSE(seen.waitForLine(QStringLiteral("listening"), 30000).isEmpty())
        << seen.lines().join('\n').toStdString();

    // Static services of host 1's own avahi-daemon (a tmpfs over its services folder), so that
    // nothing but the daemons runs beside the script, and they end with it.
    QString script = QStringLiteral(
        "set -e; mount -t tmpfs tmpfs /run/dbus; mkdir -p /run/avahi-daemon; mount -t tmpfs tmpfs /run/avahi-daemon; "
        "mount -t tmpfs tmpfs /etc/avahi/services; cd /etc/avahi/services\n");
    for (int i = 0; i < oddForms.size(); ++i)
        script +=
            QStringLiteral("echo '<service-group><name>Odd %1</name><service><type>_corvel-loomtide._tcp</type>"
                           "<port>%2</port><txt-record>v=L10</txt-record><txt-record>fp=%3</txt-record>"
                           "<txt-record>ip4=%4,192.168.77.7</txt-record></service></service-group>' > odd%1.service\n")
                .arg(i)
                .arg(basePort + i)
                .arg(QStringLiteral("%1").arg(i + 1, 40, 10, QLatin1Char('0')), oddForms[i]);
    script += QStringLiteral("dbus-daemon --system --fork; avahi-daemon -D --no-chroot --no-rlimits; set +e; "
                             "echo published; cat; kill $(cat /run/avahi-daemon/pid) 2>/dev/null; "
                             "kill $(cat /run/dbus/pid) 2>/dev/null; true");
    HostProcess& advertiser = hosts.start(1, {QStringLiteral("sh"), QStringLiteral("-c"), script});
    ASSERT_FALSE(advertiser.waitForLine(QStringLiteral("published"), 30000).isEmpty())
        << advertiser.lines().join('\n').toStdString();

    QTemporaryDir data;
    HostProcess& node = startNodeWithResponder(hosts, 2, data, QStringLiteral("Node B"));
    ASSERT_FALSE(node.waitForLine(QRegularExpression(QStringLiteral("^ready ")), 30000).isEmpty())
        << node.lines().join('\n').toStdString();

    // Every service is tried at its plain address; an odd form, when tried at all, comes first.
    for (int i = 0; i < oddForms.size(); ++i)
        ASSERT_FALSE(seen.waitForLine(QRegularExpression(QStringLiteral("^conn 192\\.168\\.77\\.7 ")), 60000).isEmpty())
            << seen.lines().join('\n').toStdString() << "\n--- node:\n"
            << node.lines().join('\n').toStdString();
    const QStringList connections = seen.lines().filter(QStringLiteral("conn "));
    EXPECT_EQ(connections.filter(QStringLiteral("conn 192.168.77.7 ")).size(), oddForms.size())
        << connections.join('\n').toStdString();
    EXPECT_TRUE(connections.filter(QRegularExpression(QStringLiteral("^conn 192\\.168\\.77\\.[89] "))).isEmpty())
        << connections.join('\n').toStdString();
    node.send(QStringLiteral("quit"));
    advertiser.stop();
    seen.stop();
}
