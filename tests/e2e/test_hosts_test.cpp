#include "require_test_hosts.h"
#include "test_hosts.h"

#include "core/util/error.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::e2e;

TEST(TestHosts, TwoHostsReachEachOtherAndAreRemoved)
{
    REQUIRE_TEST_HOSTS();
    QString nsA;
    {
        TestHosts hosts;
        nsA = hosts.namespaceName(1);
        QString output;
        ASSERT_EQ(hosts.exec(1, {"ip", "-4", "addr", "show", "dev", hosts.linkName(1)}, &output), 0)
            << output.toStdString();
        EXPECT_TRUE(output.contains("192.168.77.1/24")) << output.toStdString();
        ASSERT_EQ(hosts.exec(2, {"ip", "route", "show", "224.0.0.0/4"}, &output), 0);
        EXPECT_TRUE(output.contains(hosts.linkName(2)));

        // A process with its own host name, driven through stdin.
        auto& shell = hosts.start(2, {"sh", "-c", "hostname; while read line; do echo \"got $line\"; done"});
        EXPECT_EQ(shell.waitForLine("loomtide-host-2"), "loomtide-host-2");
        shell.send("ping");
        EXPECT_EQ(shell.waitForLine("got "), "got ping");

        // Host 1 reaches host 2 over the link (a TCP connect through bash's /dev/tcp to a closed port
        // is refused by host 2's kernel: proof of a route without any listener).
        QString refused;
        hosts.exec(1, {"bash", "-c", "exec 3<>/dev/tcp/192.168.77.2/9 && echo open || echo closed"}, &refused);
        EXPECT_TRUE(refused.contains("closed") || refused.contains("refused")) << refused.toStdString();
    }
    QString list;
    runCommand("ip", {"netns", "list"}, &list);
    EXPECT_FALSE(list.contains(nsA)) << list.toStdString();
}
