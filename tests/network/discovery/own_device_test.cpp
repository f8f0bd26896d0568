/*
 * Checks how this machine's own device entry is put together from the network state, the optional
 * server state and the local device details.
 */
#include "network/discovery/own_device.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(OwnDeviceTest, FollowsAddressesAndServer)
{
    LocalDeviceInfo local;
    local.deviceModel = QStringLiteral("Model");
    local.deviceType = DeviceType::linux;
    const QString fingerprint = QStringLiteral("ab12");

    // With no address and no server, placeholders fill the entry: "-" for text and -1 for the
    // port. Fingerprint and model don't depend on either and stay real.
    const Device stopped = ownDevice(NetworkState{}, std::nullopt, fingerprint, local);
    EXPECT_EQ(stopped.ip, QStringLiteral("-"));
    EXPECT_EQ(stopped.port, -1);
    EXPECT_EQ(stopped.alias, QStringLiteral("-"));
    EXPECT_EQ(stopped.fingerprint, fingerprint);
    EXPECT_EQ(stopped.deviceModel, QStringLiteral("Model"));
    EXPECT_EQ(stopped.deviceType, DeviceType::linux);

    ServerState running;
    running.alias = QStringLiteral("Desk");
    running.port = 41300;
    // The first local address becomes the device address, so list order matters.
    const Device started = ownDevice(NetworkState{{QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.2")}, true},
                                     running, fingerprint, local);
    EXPECT_EQ(started.ip, QStringLiteral("192.168.1.4"));
    EXPECT_EQ(started.port, 41300);
    EXPECT_EQ(started.alias, QStringLiteral("Desk"));
}
