#include "core/util/linux_shell_bridge.h"

#include "core/clipboard/clipboard_access.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageReader>
#include <QNetworkInterface>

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
