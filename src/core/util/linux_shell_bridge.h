#pragma once

#include "core/clipboard/image_decode_protocol.h"
#include "core/util/shell_bridge.h"

#include <functional>

class QWindow;

namespace loomtide {

class ClipboardAccess;

// The desktop channel on Linux: images go onto the injected clipboard, addresses come from
// QNetworkInterface, the main window is centred on its screen's work area. X11 and Wayland have no
// reliable "which window is in front" query, so isAppWindowOnTop is not available and its caller
// falls back to the window's focus; the phone and macOS methods are not available either.
class LinuxShellBridge final : public ShellBridge {
public:
    explicit LinuxShellBridge(ClipboardAccess& clipboard, std::function<QWindow*()> mainWindow = {})
        : m_clipboard(clipboard), m_mainWindow(std::move(mainWindow))
    {}

    QCoro::Task<bool> copyImage(const QString& imagePath) override;
    QCoro::Task<bool> copyPickedImage(const QString& imagePath) override;
    QCoro::Task<std::vector<NetworkInterfaceAddress>> getNetworkInterfaceAddresses() override;
    QCoro::Task<std::optional<QString>> getAppGroupDirectory() override;
    QCoro::Task<bool> centerWindow() override;
    QCoro::Task<std::optional<bool>> isAppWindowOnTop() override;

    // The addresses of the machine's interfaces, as getNetworkInterfaceAddresses answers.
    static std::vector<NetworkInterfaceAddress> interfaceAddresses();

private:
    QCoro::Task<bool> writeConverted(ImageDecodeOp op, QString imagePath);

    ClipboardAccess& m_clipboard;
    std::function<QWindow*()> m_mainWindow;
};

} // namespace loomtide
