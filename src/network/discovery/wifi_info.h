#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// The platform's Wi-Fi address.
class WifiInfo {
public:
    virtual ~WifiInfo() = default;
    // The IPv4 address of the wireless interface, none without one. May fail.
    virtual QCoro::Task<std::optional<QString>> wifiIp() = 0;
};

// Linux: the first IPv4 address of an up interface that the kernel marks as wireless.
class LinuxWifiInfo final : public WifiInfo {
public:
    QCoro::Task<std::optional<QString>> wifiIp() override;
};

} // namespace loomtide
