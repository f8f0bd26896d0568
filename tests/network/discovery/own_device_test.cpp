#include "network/discovery/own_device.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(OwnDeviceTest, FollowsAddressesAndServer)
{
    StateNotifier<NetworkState> network;
    StateNotifier<std::optional<ServerState>> server;
    LocalDeviceInfo local;
    local.deviceModel = QStringLiteral("Model");
    local.deviceType = DeviceType::linux;
    OwnDeviceNotifier own(
        network, server, [] { return QStringLiteral("ab12"); }, local);

    EXPECT_EQ(own.state().ip, QStringLiteral("-"));
    EXPECT_EQ(own.state().port, -1);
    EXPECT_EQ(own.state().alias, QStringLiteral("-"));
    EXPECT_EQ(own.state().fingerprint, QStringLiteral("ab12"));
    EXPECT_EQ(own.state().deviceModel, QStringLiteral("Model"));
    EXPECT_EQ(own.state().deviceType, DeviceType::linux);

    network.setState(NetworkState{{QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.2")}, true});
    ServerState running;
    running.alias = QStringLiteral("Desk");
    running.port = 41300;
    server.setState(running);
    EXPECT_EQ(own.state().ip, QStringLiteral("192.168.1.4"));
    EXPECT_EQ(own.state().port, 41300);
    EXPECT_EQ(own.state().alias, QStringLiteral("Desk"));

    server.setState(std::nullopt);
    EXPECT_EQ(own.state().port, -1);
}
