#include "core/util/linux_shell_bridge.h"

#include "core/clipboard/clipboard_access.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageReader>
#include <QNetworkInterface>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace loomtide {

QCoro::Task<bool> LinuxShellBridge::copyImage(const QString& imagePath)
{
    QImageReader reader(imagePath);
    const QImage image = reader.read();
    if (image.isNull()) throw ShellBridgeError(QStringLiteral("Failed to decode image: %1").arg(reader.errorString()));

    // Whatever the file's format, the clipboard gets PNG, which every desktop program reads.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw ShellBridgeError(QStringLiteral("Failed to encode image"));
    m_clipboard.write(ClipboardContent{{{clipboard_mime::kPng, png}}});
    co_return true;
}

QCoro::Task<std::vector<NetworkInterfaceAddress>> LinuxShellBridge::getNetworkInterfaceAddresses()
{
    co_return interfaceAddresses();
}

QCoro::Task<std::optional<QString>> LinuxShellBridge::getAppGroupDirectory()
{
    throw ShellBridgeError(QStringLiteral("not available"));
    co_return std::nullopt;
}

QCoro::Task<bool> LinuxShellBridge::centerWindow()
{
    QWindow* window = m_mainWindow ? m_mainWindow() : nullptr;
    if (!window) throw ShellBridgeError(QStringLiteral("No main window"));
    QScreen* screen = window->screen();
    if (!screen) throw ShellBridgeError(QStringLiteral("The main window is on no screen"));
    // The outer frame is centred in the work area (panels and docks left out); a frame larger than
    // the area keeps its top-left corner inside it.
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    const QPoint topLeft(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                         area.y() + std::max(0, (area.height() - frame.height()) / 2));
    window->setFramePosition(topLeft);
    co_return true;
}

QCoro::Task<std::optional<bool>> LinuxShellBridge::isAppWindowOnTop()
{
    throw ShellBridgeError(QStringLiteral("not available"));
    co_return std::nullopt;
}

std::vector<NetworkInterfaceAddress> LinuxShellBridge::interfaceAddresses()
{
    std::vector<NetworkInterfaceAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const bool up = iface.flags().testFlag(QNetworkInterface::IsUp);
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            QHostAddress ip = entry.ip();
            ip.setScopeId(QString());
            // Without a known lifetime an address stays preferred, as static addresses do.
            const bool preferred = !entry.isLifetimeKnown() || !entry.preferredLifetime().hasExpired();
            out.push_back(NetworkInterfaceAddress{ip.toString(), iface.name(), iface.index(), entry.prefixLength(), up,
                                                  preferred});
        }
    }
    return out;
}

} // namespace loomtide
