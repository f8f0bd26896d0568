/*
 * Checks that the listener skips the value present at construction, then starts one restart per
 * real state change without waiting for the previous restart.
 */
#include "network/discovery/network_state_listener.h"

#include "core/util/async.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(NetworkStateListenerTest, IgnoresTheInitialValueAndRestartsOncePerChangeWithoutWaiting)
{
    StateNotifier<NetworkState> network(NetworkState{{QStringLiteral("192.168.1.2")}, true});
    int started = 0;
    int finished = 0;
    // Never answered, so each restart stays suspended at its wait; that is why finished remains 0
    // while started reaches 2.
    OneShot<bool> hold;
    NetworkStateListener listener(network, [&]() -> QCoro::Task<> {
        ++started;
        bool ok = co_await hold.wait();
        Q_UNUSED(ok);
        ++finished;
    });
    test::drainEvents();
    EXPECT_EQ(started, 0);

    // Each change starts a restart at once, even while the earlier one still runs.
    network.setState(NetworkState{{QStringLiteral("192.168.1.2"), QStringLiteral("10.0.0.3")}, true});
    EXPECT_EQ(started, 1);
    network.setState(NetworkState{{QStringLiteral("192.168.1.2"), QStringLiteral("10.0.0.3")}, true}); // no change
    network.setState(NetworkState{{}, true});
    EXPECT_EQ(started, 2);
    // The repeated equal state isn't counted: three setState calls, two changes.
    EXPECT_EQ(listener.changesSeen(), 2);
    EXPECT_EQ(finished, 0);
}
