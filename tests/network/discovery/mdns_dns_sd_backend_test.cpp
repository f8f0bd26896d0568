/*
 * Runs the real DNS-SD backend under the mDNS service in an environment where no daemon can be
 * reached, and checks that the failures end up in the log. A second test covers the wording of the
 * error codes.
 */
#include "network/discovery/mdns_dns_sd_backend.h"

#include "core/util/network_log_notifier.h"
#include "fake_mdns_backend.h"
#include "log_capture.h"
#include "network/discovery/mdns_service.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

// Without a responder (no system bus here, and the address points nowhere), advertising and
// browsing end as logged failures, never as a crash.
TEST(MdnsDnsSdBackend, MissingDaemonIsALoggedFailure)
{
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    const QByteArray previous = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/loomtide-test-bus");
    test::LogCapture capture(LogLevel::Warning);
    test::FakeMdnsRegistry registry;
    NetworkLogNotifier log;
    MdnsServiceDeps deps;
    deps.backend = std::make_unique<DnsSdMdnsBackend>();
    deps.registry = &registry;
    deps.log = &log;
    deps.deviceName = [] { return QStringLiteral("Desk"); };
    deps.fingerprint = [] { return QString(40, QLatin1Char('a')); };
    deps.localIps = [] { return QStringList{QStringLiteral("192.168.1.20")}; };
    // Declared after registry and log, so it is destroyed before the objects its dependencies
    // point to.
    MdnsService service(std::move(deps));

    test::runTask(service.advertise(41282));
    test::runTask(service.browse());
    EXPECT_FALSE(service.isAdvertising());
    EXPECT_FALSE(service.isBrowsing());
    ASSERT_EQ(log.state().size(), 2u);
    EXPECT_TRUE(log.state()[0].log.startsWith("[mDNS] Advertise failed: DNSServiceRegister failed: DNS-SD error"));
    EXPECT_TRUE(log.state()[1].log.startsWith("[mDNS] Browse failed: DNSServiceBrowse failed: DNS-SD error"));
    // Stopping what never started must be harmless and add no log entry, hence the count of 2
    // again below.
    test::runTask(service.stopAdvertising());
    test::runTask(service.stopBrowsing());
    EXPECT_EQ(log.state().size(), 2u);
    // A null value means the variable was not set. It is then removed, since setting it to an
    // empty text would be a different state.
    if (previous.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous);
}

TEST(MdnsDnsSdBackend, ErrorTexts)
{
    EXPECT_EQ(dnsSdErrorText(-65537), "DNS-SD error -65537 (unknown)");
    EXPECT_EQ(dnsSdErrorText(-65544), "DNS-SD error -65544 (unsupported)");
}
