#pragma once

#include "core/util/shell_bridge.h"

namespace loomtide {

class ClipboardAccess;

// The desktop channel on Linux: images go onto the injected clipboard, addresses come from
// QNetworkInterface; the phone and macOS methods are not available here.
class LinuxShellBridge final : public ShellBridge {
public:
    explicit LinuxShellBridge(ClipboardAccess& clipboard) : m_clipboard(clipboard) {}

    QCoro::Task<bool> copyImage(const QString& imagePath) override;
    QCoro::Task<std::vector<NetworkInterfaceAddress>> getNetworkInterfaceAddresses() override;
    QCoro::Task<std::optional<QString>> getAppGroupDirectory() override;

    // The addresses of the machine's interfaces, as getNetworkInterfaceAddresses answers.
    static std::vector<NetworkInterfaceAddress> interfaceAddresses();

private:
    ClipboardAccess& m_clipboard;
};

} // namespace loomtide
