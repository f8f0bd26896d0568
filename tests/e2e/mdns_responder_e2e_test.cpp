/*
 * Checks the mDNS backend between two test hosts by having the test binary start itself again
 * inside each of them. The disabled helper test takes its role from LOOMTIDE_MDNS_ROLE, drives
 * DnsSdMdnsBackend on a Qt event loop and prints one line per step or event. The outer tests run
 * on the host side and judge the backend by those lines alone, so the wording printed by the
 * helper and the strings awaited below must change together. Host 1 has to print that it is
 * advertising before host 2 starts to browse.
 */
#include "core/util/async.h"
#include "core/util/error.h"
#include "network/discovery/mdns_dns_sd_backend.h"
#include "node_process.h"
#include "test_hosts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace loomtide;
using namespace loomtide::e2e;

// Runs inside a test host only (started by the test below): advertises or browses until stdin ends.
TEST(MdnsResponderHelper, DISABLED_Run)
{
    // Any value but "advertise" and "restart", an unset variable included, ends up in the browsing
    // branch.
    const QString role = qEnvironmentVariable("LOOMTIDE_MDNS_ROLE");
    DnsSdMdnsBackend backend;
    // This is the helper's way out: read() gives 0 once stdin is closed, and exit(0) then ends
    // exec() below. Bytes that do arrive are read and dropped, since unread input would make the
    // notifier fire again and again.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::exit(0);
    });
    // Stdout is block-buffered when it is not a terminal, so without the flush a line could stay
    // in the helper while the outer test waits for it.
    auto say = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    // Both live outside the coroutine because run() finishes soon after start() while events must
    // keep coming until exec() returns. Declared after the backend, they are destroyed before it.
    std::unique_ptr<MdnsAdvertisement> advertisement;
    std::unique_ptr<MdnsBrowse> browse;
    // Every event must reach its handler on the event loop's thread, resolves' outcomes included.
    auto onLoop = [&](const MdnsBrowseEvent& e) {
        // Prints only on a violation; the outer tests require that no line contains "off the loop
        // thread".
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            say(QStringLiteral("event %1 off the loop thread").arg(static_cast<int>(e.kind)));
    };
    // A missing TXT value prints as "-", and several addresses are joined by commas, so either one
    // shows up in the exact comparison made by the outer tests.
    auto sayResolved = [&](const MdnsServiceInfo& s) {
        say(QStringLiteral("resolved %1 port %2 fp=%3 ip4=%4 addr=%5")
                .arg(s.name)
                .arg(s.port)
                .arg(s.txtValue("fp").value_or("-"), s.txtValue("ip4").value_or("-"), s.hostAddresses.join(',')));
    };
    // The closure needs a name that lives past exec(): a coroutine lambda reads its captures
    // through the closure object, which a temporary would take away at the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            if (role == QStringLiteral("advertise")) {
                MdnsServiceInfo service{QStringLiteral("Host A"),
                                        QStringLiteral("_corvel-loomtide._tcp"),
                                        41282,
                                        {{"v", "L10"}, {"fp", "ab12"}, {"ip4", "192.168.77.1"}}};
                advertisement = backend.createAdvertisement(service);
                advertisement->subscribe([&](const MdnsAdvertisementEvent& e) {
                    say(QStringLiteral("event %1 %2").arg(static_cast<int>(e.kind)).arg(e.service.name));
                });
                co_await advertisement->start();
                say(QStringLiteral("advertising"));
            } else if (role == QStringLiteral("restart")) {
                // A resolve still running when its browse stops, then when its browse goes without a
                // stop; a third browse resolves as usual.
                for (int round = 0; round < 3; ++round) {
                    browse = backend.createBrowse(QStringLiteral("_corvel-loomtide._tcp"));
                    // The handler holds its own copy, because in the last round it goes on
                    // receiving events after this scope has ended.
                    const OneShot<MdnsServiceInfo> found;
                    browse->subscribe([&, found](const MdnsBrowseEvent& e) {
                        onLoop(e);
                        if (e.kind == MdnsBrowseEvent::Kind::found && e.service) found.answer(*e.service);
                        if (e.kind == MdnsBrowseEvent::Kind::resolved && e.service) sayResolved(*e.service);
                    });
                    co_await browse->start();
                    const MdnsServiceInfo service = co_await found.wait();
                    // The outcome is not taken from this await but arrives as a resolved event, so
                    // the round can go on to end the browse straight away.
                    co_await browse->resolve(service);
                    if (round == 0) {
                        // Round 0 ends the browse by stop() and then destruction, round 1 by
                        // destruction alone. The line after each is printed only if that returned,
                        // so a hang shows as a timeout in the outer test. Round 2 keeps its browse
                        // so that the resolved event can still arrive.
                        co_await browse->stop();
                        browse.reset();
                        say(QStringLiteral("stopped while resolving"));
                    } else if (round == 1) {
                        browse.reset();
                        say(QStringLiteral("dropped while resolving"));
                    }
                }
            } else {
                browse = backend.createBrowse(QStringLiteral("_corvel-loomtide._tcp"));
                browse->subscribe([&](const MdnsBrowseEvent& e) {
                    onLoop(e);
                    if (!e.service) return;
                    const MdnsServiceInfo s = *e.service;
                    if (e.kind == MdnsBrowseEvent::Kind::found) {
                        say(QStringLiteral("found ") + s.name);
                        // The handler is a plain callback and cannot await, so the resolve runs
                        // detached and its result comes back to this same handler.
                        startDetached(browse->resolve(s), QStringLiteral("resolve"));
                    } else if (e.kind == MdnsBrowseEvent::Kind::resolved) {
                        sayResolved(s);
                    } else if (e.kind == MdnsBrowseEvent::Kind::lost) {
                        say(QStringLiteral("lost ") + s.name);
                    }
                });
                co_await browse->start();
                say(QStringLiteral("browsing"));
            }
        } catch (const Error& e) {
            // The helper stays in its event loop after a failure; the outer test notices by the
            // line it misses.
            say(QStringLiteral("failed ") + e.message());
        }
    };
    startDetached(run(), QStringLiteral("helper"));
    QCoreApplication::exec();
}

TEST(MdnsResponderE2e, BrowsesResolvesAndLosesAnotherHostsService)
{
    const QString why = testHostsUnavailableReason();
    // Inside the test namespace the hosts are expected to work, so a missing one fails the test;
    // elsewhere it is only skipped.
    if (!why.isEmpty()) {
        if (qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    TestHosts hosts;
    // The word after the script becomes $0 and the rest "$@", which kWithResponder runs. The
    // filter keeps the child from starting these outer tests again.
    const QStringList helper{QStringLiteral("bash"),
                             QStringLiteral("-c"),
                             kWithResponder,
                             QStringLiteral("bash"),
                             QCoreApplication::applicationFilePath(),
                             QStringLiteral("--gtest_also_run_disabled_tests"),
                             QStringLiteral("--gtest_filter=MdnsResponderHelper.DISABLED_Run")};
    QElapsedTimer clock;
    clock.start();
    HostProcess& a = hosts.start(1, helper, {QStringLiteral("LOOMTIDE_MDNS_ROLE=advertise")});
    ASSERT_FALSE(a.waitForLine(QStringLiteral("advertising")).isEmpty()) << a.lines().join('\n').toStdString();
    HostProcess& b = hosts.start(2, helper, {QStringLiteral("LOOMTIDE_MDNS_ROLE=browse")});
    const QString resolved = b.waitForLine(QStringLiteral("resolved Host A"), 30000);
    ASSERT_FALSE(resolved.isEmpty()) << b.lines().join('\n').toStdString();
    std::printf("mDNS: Host A resolved on host 2 %lld ms after its start\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(resolved, "resolved Host A port 41282 fp=ab12 ip4=192.168.77.1 addr=192.168.77.1");
    // Found once, although it arrives per interface and protocol.
    EXPECT_EQ(b.lines().filter(QStringLiteral("found Host A")).size(), 1);

    // A ends first, while B is still browsing, or nobody would be left to report the loss.
    a.stop();
    EXPECT_FALSE(b.waitForLine(QStringLiteral("lost Host A"), 30000).isEmpty()) << b.lines().join('\n').toStdString();
    b.stop();
    EXPECT_TRUE(b.lines().filter(QStringLiteral("off the loop thread")).isEmpty())
        << b.lines().join('\n').toStdString();
}

// Resolves run on a thread of the browse's own: a browse that stops, or goes without a stop, while
// one runs ends it there, and a later browse resolves again.
TEST(MdnsResponderE2e, BrowseEndsWhileAResolveRuns)
{
    const QString why = testHostsUnavailableReason();
    if (!why.isEmpty()) {
        if (qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    TestHosts hosts;
    const QStringList helper{QStringLiteral("bash"),
                             QStringLiteral("-c"),
                             kWithResponder,
                             QStringLiteral("bash"),
                             QCoreApplication::applicationFilePath(),
                             QStringLiteral("--gtest_also_run_disabled_tests"),
                             QStringLiteral("--gtest_filter=MdnsResponderHelper.DISABLED_Run")};
    HostProcess& a = hosts.start(1, helper, {QStringLiteral("LOOMTIDE_MDNS_ROLE=advertise")});
    ASSERT_FALSE(a.waitForLine(QStringLiteral("advertising")).isEmpty()) << a.lines().join('\n').toStdString();
    HostProcess& b = hosts.start(2, helper, {QStringLiteral("LOOMTIDE_MDNS_ROLE=restart")});
    ASSERT_FALSE(b.waitForLine(QStringLiteral("stopped while resolving"), 30000).isEmpty())
        << b.lines().join('\n').toStdString();
    ASSERT_FALSE(b.waitForLine(QStringLiteral("dropped while resolving"), 30000).isEmpty())
        << b.lines().join('\n').toStdString();
    EXPECT_EQ(b.waitForLine(QStringLiteral("resolved Host A"), 30000),
              "resolved Host A port 41282 fp=ab12 ip4=192.168.77.1 addr=192.168.77.1")
        << b.lines().join('\n').toStdString();
    // The helper runs until its stdin closes, so having ended by now would mean that tearing down
    // a browse brought it down.
    EXPECT_TRUE(b.isRunning());
    b.stop();
    a.stop();
    EXPECT_TRUE(b.lines().filter(QStringLiteral("off the loop thread")).isEmpty())
        << b.lines().join('\n').toStdString();
}
